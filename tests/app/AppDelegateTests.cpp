#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/AppDelegate.h"
#include "app/AppIcon.h"
#include "app/WindowTestSupport.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/SessionBus.h"
#include "support/TestEnvironment.h"
#include "support/TestServer.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// The application as the program starts it, but registered by the test
// instead of run, so the test can hand over links and wait between steps. It
// registers on a session bus, as on a desktop, where each launch's objects
// must have left the bus before the next launch of the same id registers.
class AppDelegateTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test::usePrivateSessionBus());
        server_.serve("/a", 200, "text/html", "<title>A</title>a");
        server_.serve("/b", 200, "text/html", "<title>B</title>b");
    }

    void TearDown() override { test::endApplication(app_); }

    void start() {
        app_ = AppDelegate::create("eu.drelk.Orvo.AppTests", Gio::Application::Flags::NON_UNIQUE);
        ASSERT_TRUE(app_->register_application());
    }
    bool waitForLaunch() {
        return runMainLoopUntil([&] { return app_->launched(); }, test::patience);
    }
    void handOver(const std::vector<std::string>& uris) {
        std::vector<Glib::RefPtr<Gio::File>> files;
        for (const auto& uri : uris)
            files.push_back(Gio::File::create_for_uri(uri));
        app_->open(files);
    }
    const BrowserWindowController& windows() { return app_->windows(); }
    BrowserStore& store(std::size_t index) { return *windows().windows().at(index).store; }

    void expectTabs(const BrowserStore& store, const std::vector<std::string>& expected) {
        runMainLoopUntil([&] { return test::tabAddresses(store) == expected; }, test::patience);
        EXPECT_EQ(test::tabAddresses(store), expected);
    }

    test::TestServer server_;
    Glib::RefPtr<AppDelegate> app_;
};

TEST_F(AppDelegateTest, LinksHandedOverAtStartBecomeTheFirstWindowsLastTabs) {
    start();
    std::string upper = server_.url("/b");
    upper.replace(0, 4, "HTTP");
    handOver({server_.url("/a"), "mailto:someone@example.com", "file:///nowhere/page.html", upper});
    EXPECT_FALSE(app_->launched());
    ASSERT_EQ(app_->pendingURLs().size(), 2u) << "only web links and existing files are queued";
    EXPECT_TRUE(windows().windows().empty());

    ASSERT_TRUE(waitForLaunch());
    EXPECT_TRUE(app_->pendingURLs().empty());
    ASSERT_EQ(windows().windows().size(), 1u);
    expectTabs(store(0), {"new", server_.url("/a"), server_.url("/b")});
    EXPECT_EQ(test::activeAddress(store(0)), server_.url("/b"));
}

TEST_F(AppDelegateTest, LinksHandedOverLaterGoToTheOpenWindow) {
    start();
    ASSERT_TRUE(waitForLaunch());
    ASSERT_EQ(windows().windows().size(), 1u);
    expectTabs(store(0), {"new"});

    handOver({"mailto:someone@example.com", "ftp://example.com/file"});
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_EQ(windows().windows().size(), 1u);
    expectTabs(store(0), {"new"});

    handOver({server_.url("/a")});
    ASSERT_EQ(windows().windows().size(), 1u);
    expectTabs(store(0), {"new", server_.url("/a")});
}

// A page saved on disk, opened with Orvo from the file manager, arrives as a
// file address: before launch it joins the first window, after launch the
// open one; the page itself shows in the tab.
TEST_F(AppDelegateTest, LocalFilesHandedOverOpenBeforeAndAfterLaunch) {
    const auto folder = test::makeTempDir("saved");
    for (const char* name : {"first", "second"})
        std::ofstream(folder / (std::string(name) + ".html"))
            << "<html><head><title>Saved " << name << "</title></head><body>" << name << "</body></html>";
    const std::string first = Gio::File::create_for_path((folder / "first.html").string())->get_uri();
    const std::string second = Gio::File::create_for_path((folder / "second.html").string())->get_uri();

    start();
    handOver({first, "ftp://example.com/file"});
    ASSERT_EQ(app_->pendingURLs().size(), 1u);
    ASSERT_TRUE(waitForLaunch());
    ASSERT_EQ(windows().windows().size(), 1u);
    expectTabs(store(0), {"new", first});
    auto tab = store(0).active();
    EXPECT_TRUE(runMainLoopUntil([&] { return tab->title() == "Saved first"; }, test::patience))
        << tab->title();

    handOver({second, "mailto:someone@example.com"});
    ASSERT_EQ(windows().windows().size(), 1u);
    expectTabs(store(0), {"new", first, second});
    tab = store(0).active();
    EXPECT_TRUE(runMainLoopUntil([&] { return tab->title() == "Saved second"; }, test::patience))
        << tab->title();
}

TEST_F(AppDelegateTest, ActivationOpensAWindowOnlyWhenNoneShows) {
    start();
    app_->activate();
    ASSERT_TRUE(waitForLaunch());
    EXPECT_EQ(windows().windows().size(), 1u) << "activation at start opens no second window";

    app_->activate();
    EXPECT_EQ(windows().windows().size(), 1u);

    windows().windows().front().window->close();
    ASSERT_TRUE(windows().windows().empty());
    runMainLoopUntil([&] { return app_->get_windows().empty(); }, test::patience);
    EXPECT_TRUE(app_->get_windows().empty());

    app_->activate();
    ASSERT_EQ(windows().windows().size(), 1u);
    EXPECT_FALSE(store(0).isPrivate());
}

TEST_F(AppDelegateTest, TheMenuOpensWindowsWithoutAnyWindow) {
    start();
    ASSERT_TRUE(waitForLaunch());
    windows().windows().front().window->close();
    runMainLoopUntil([&] { return app_->get_windows().empty(); }, test::patience);
    EXPECT_FALSE(app_->lookup_action("close-window")->get_enabled());
    EXPECT_FALSE(app_->lookup_action("minimize")->get_enabled());

    app_->activate_action("new-private-window");
    ASSERT_EQ(windows().windows().size(), 1u);
    EXPECT_TRUE(store(0).isPrivate());
    EXPECT_TRUE(app_->lookup_action("close-window")->get_enabled());
    app_->activate_action("new-window");
    ASSERT_EQ(windows().windows().size(), 2u);
    EXPECT_FALSE(store(1).isPrivate());
}

TEST_F(AppDelegateTest, EveryLaunchCountsOnce) {
    EXPECT_FALSE(Defaults::standard().contains("launchCount"));
    for (int launch = 1; launch <= 3; ++launch) {
        start();
        ASSERT_TRUE(waitForLaunch());
        EXPECT_EQ(Defaults::standard().integerValue("launchCount"), launch);
        app_->activate();
        EXPECT_EQ(Defaults::standard().integerValue("launchCount"), launch);
        test::endApplication(app_);
    }
}

// "About Orvo" shows Orvo's own logo, not a generic browser icon, and the
// windows carry the application's icon name.
TEST_F(AppDelegateTest, AboutShowsTheLogoMark) {
    start();
    ASSERT_TRUE(waitForLaunch());
    EXPECT_EQ(Gtk::Window::get_default_icon_name(), AppIcon::name);
    app_->activate_action("about");
    auto* about = app_->aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(runMainLoopUntil([&] { return about->get_visible(); }, test::patience));
    auto logo = about->get_logo();
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->get_intrinsic_width(), 128);
    EXPECT_TRUE(about->get_logo_icon_name().empty());
    about->set_visible(false);
}

TEST_F(AppDelegateTest, TheMainMenuHoldsTheApplicationsCommands) {
    start();
    ASSERT_TRUE(waitForLaunch());
    auto menu = app_->mainMenu();
    ASSERT_TRUE(menu);
    auto label = [](GMenuModel* model, int index) {
        char* text = nullptr;
        g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_LABEL, "s", &text);
        std::string result = text ? text : "?";
        g_free(text);
        return result;
    };
    auto items = [&](GMenuModel* model) {
        std::string text;
        for (int i = 0; i < g_menu_model_get_n_items(model); ++i)
            text += (i ? ", " : "") + label(model, i);
        return text;
    };
    // Each submenu as "Title: item, item | item", sections split by bars.
    std::vector<std::string> submenus;
    GMenuModel* bar = G_MENU_MODEL(menu->gobj());
    for (int i = 0; i < g_menu_model_get_n_items(bar); ++i) {
        GMenuModel* submenu = g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU);
        ASSERT_NE(submenu, nullptr);
        std::string text = label(bar, i) + ": ";
        for (int j = 0; j < g_menu_model_get_n_items(submenu); ++j) {
            GMenuModel* section = g_menu_model_get_item_link(submenu, j, G_MENU_LINK_SECTION);
            if (!section) {
                text += items(submenu);
                break;
            }
            text += (j ? " | " : "") + items(section);
            g_object_unref(section);
        }
        g_object_unref(submenu);
        submenus.push_back(text);
    }
    // The window's own menu shows the first submenu.
    GMenuModel* first = g_menu_model_get_item_link(bar, 0, G_MENU_LINK_SUBMENU);
    EXPECT_EQ(first, G_MENU_MODEL(app_->applicationMenu()->gobj()));
    g_object_unref(first);
    EXPECT_EQ(submenus, (std::vector<std::string>{
                            "Orvo: About Orvo, What's New in Orvo, Check for Updates… | Settings…, Import from "
                            "Another Browser…, Make Orvo Your Default Browser | Quit Orvo",
                            "File: New Window, New Private Window | Import from Another Browser… | Close Window",
                            "View: Enter Full Screen",
                            "Window: Minimize, Zoom",
                        }));
    EXPECT_EQ(app_->get_accels_for_action("app.new-window"), std::vector<Glib::ustring>{"<Control>n"});
    EXPECT_EQ(app_->get_accels_for_action("app.new-private-window"),
              std::vector<Glib::ustring>{"<Shift><Control>n"});
    EXPECT_EQ(app_->get_accels_for_action("app.close-window"),
              std::vector<Glib::ustring>{"<Shift><Control>w"});
    EXPECT_EQ(app_->get_accels_for_action("app.fullscreen"), std::vector<Glib::ustring>{"F11"});
    EXPECT_EQ(app_->get_accels_for_action("app.quit"), std::vector<Glib::ustring>{"<Control>q"});
}

}  // namespace

TEST_F(AppDelegateTest, TheLaunchCountStopsAtItsLargestValue) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    const std::pair<std::int64_t, std::int64_t> cases[] = {{largest - 1, largest}, {largest, largest}};
    for (const auto& [stored, counted] : cases) {
        Defaults::standard().setInteger("launchCount", stored);
        start();
        ASSERT_TRUE(waitForLaunch());
        EXPECT_EQ(Defaults::standard().integerValue("launchCount"), counted);
        test::endApplication(app_);
    }
}

// The program runs the application, drops it and may start the updated copy
// in its place: once run() has returned, nothing of the application is left
// on the session bus, nor anything holding it, so the next copy under the
// same id becomes the one instance.
TEST_F(AppDelegateTest, AFinishedRunLeavesTheBusToTheNextCopy) {
    for (int launch = 1; launch <= 2; ++launch) {
        auto app = AppDelegate::create("eu.drelk.Orvo.AppTests");
        bool sawWindow = false, onBus = false, remote = true;
        // Ends the run once the first window is there, as the user's Quit does.
        app->signal_window_added().connect([&](Gtk::Window*) {
            sawWindow = true;
            onBus = static_cast<bool>(app->get_dbus_connection());
            remote = app->is_remote();
            Glib::signal_idle().connect_once([&] { app->quit(); });
        });
        auto giveUp = Glib::signal_timeout().connect(
            [&] {
                app->quit();
                return false;
            },
            30000);
        EXPECT_EQ(app->run(0, nullptr), 0) << "launch " << launch << " could not register";
        giveUp.disconnect();
        ASSERT_TRUE(sawWindow) << "launch " << launch << " opened no window within 30 s";
        EXPECT_TRUE(onBus) << "launch " << launch << " ran without a session bus";
        EXPECT_FALSE(remote) << "launch " << launch << " found an earlier copy still on the bus";
        EXPECT_EQ(Defaults::standard().integerValue("launchCount"), launch);

        GObject* object = G_OBJECT(app->gobj());
        g_object_add_weak_pointer(object, reinterpret_cast<gpointer*>(&object));
        app.reset();
        EXPECT_EQ(object, nullptr) << "launch " << launch << ": the application outlives its run";
        if (object)
            g_object_remove_weak_pointer(object, reinterpret_cast<gpointer*>(&object));
    }
}

// GTK's start-up of an application changes the icon theme (it adds the
// application's icon folder); every widget is restyled when that change is
// applied. The first window is made after it, so its first frame is not
// followed at once by a second whole-window layout and paint.
TEST_F(AppDelegateTest, TheFirstWindowComesAfterStartUpHasChangedTheIconTheme) {
    auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
    // Looked up once, as GTK does at the display's opening: from then on a
    // change to the theme is applied to the widgets.
    theme->has_icon("go-previous-symbolic");
    std::vector<std::size_t> windowsAtChange;
    auto changed = theme->signal_changed().connect([&] { windowsAtChange.push_back(windows().windows().size()); });

    start();
    ASSERT_TRUE(waitForLaunch());
    ASSERT_EQ(windows().windows().size(), 1u);
    Gtk::Window& window = *windows().windows().front().window;
    ASSERT_TRUE(runMainLoopUntil([&] { return window.get_mapped(); }, test::patience)) << "the first window never showed";
    int frames = 0;
    window.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) { return ++frames < 3; });
    // A busy machine draws a whole window's first frames slowly.
    ASSERT_TRUE(runMainLoopUntil([&] { return frames >= 3; }, test::patience)) << "the window drew fewer than three frames";
    changed.disconnect();

    ASSERT_FALSE(windowsAtChange.empty()) << "start-up changes the icon theme";
    for (std::size_t count : windowsAtChange)
        EXPECT_EQ(count, 0u) << "the icon theme changed under a shown window";
}

// A configuration folder that is a file keeps nothing, and the web engine's
// sandbox can't start in it: the start says so in place of a window, and
// Orvo stops once the message is read.
TEST_F(AppDelegateTest, AConfigurationFolderThatIsAFileStopsTheStartWithAMessage) {
    const std::filesystem::path home = g_get_user_config_dir();
    std::filesystem::remove_all(home);
    std::ofstream(home) << "not a folder";
    testing::internal::CaptureStderr();
    start();
    ASSERT_TRUE(runMainLoopUntil([&] { return app_->refusal() != nullptr; }, test::patience));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(home.string()), std::string::npos) << said;
    EXPECT_FALSE(app_->launched());
    EXPECT_TRUE(windows().windows().empty());
    const std::string body = adw_message_dialog_get_body(ADW_MESSAGE_DIALOG(app_->refusal()));
    EXPECT_NE(body.find(home.string()), std::string::npos) << body;
    EXPECT_NE(body.find("isn't a folder"), std::string::npos) << body;

    adw_message_dialog_response(ADW_MESSAGE_DIALOG(app_->refusal()), "quit");
    EXPECT_EQ(app_->refusal(), nullptr);
    EXPECT_TRUE(app_->get_windows().empty());
    // Activating again opens no window over it.
    app_->activate();
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_TRUE(app_->get_windows().empty());
}
