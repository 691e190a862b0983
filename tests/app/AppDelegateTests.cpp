#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <sqlite3.h>
#include <webkit/webkit.h>

#include <X11/keysym.h>

#include "../core/RealInput.h"
#include "../core/WindowManager.h"
#include "app/AppDelegate.h"
#include "app/AppIcon.h"
#include "app/WindowTestSupport.h"
#include "core/BookmarkStore.h"
#include "core/ProfileStore.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"
#include "platform/VisitRows.h"
#include "settings/OnboardingWindow.h"
#include "window/BrowserView.h"
#include "window/StoredDataNotice.h"
#include "platform/MainLoop.h"
#include "support/CraftedPages.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/SessionBus.h"
#include "support/TestEnvironment.h"
#include "support/TestServer.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

const auto* const sessionBus = testing::AddGlobalTestEnvironment(new test::PrivateSessionBus);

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

    // Starts on a database with the user's bookmarks and visits, damaged
    // as `damage` damages it, and checks what the user sees.
    void startOnADamagedDatabase(void (*damage)(const std::filesystem::path&));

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

// A start on the bare display and under a window manager, which gives the
// first window the keyboard itself.
class AppStartKeysTest : public AppDelegateTest, public testing::WithParamInterface<test::Desk> {
  protected:
    void SetUp() override {
        if (GetParam() == test::Desk::openbox) {
            manager_ = std::make_unique<test::WindowManager>();
            if (!manager_->running())
                GTEST_SKIP() << "no window manager: " << manager_->trouble();
        }
        AppDelegateTest::SetUp();
    }
    void TearDown() override {
        AppDelegateTest::TearDown();
        manager_.reset();
    }

    // Waits for the one window of the start and for its active tab to show
    // the page titled so, then for the keys to be in that page.
    std::shared_ptr<BrowserTab> pageWithTheKeys(const std::string& title) {
        if (!waitForLaunch() || windows().windows().size() != 1u) {
            ADD_FAILURE() << "no single window at start";
            return nullptr;
        }
        Gtk::Window& window = *windows().windows().front().window;
        auto tab = store(0).active();
        if (!tab || !runMainLoopUntil(
                        [&] { return tab->hasWebView() && !tab->isLoading.get() && tab->title() == title; },
                        test::patience)) {
            ADD_FAILURE() << "the page did not load: " << (tab ? tab->title() : "no tab");
            return nullptr;
        }
        Gtk::Widget& web = tab->webView().widget();
        const auto keysInPage = [&] {
            Gtk::Widget* focus = window.get_focus();
            return focus && (focus == &web || focus->is_ancestor(web));
        };
        if (!runMainLoopUntil(keysInPage, test::patience)) {
            ADD_FAILURE() << "the keys are on a "
                          << (window.get_focus() ? G_OBJECT_TYPE_NAME(window.get_focus()->gobj()) : "nothing")
                          << " (\"" << (window.get_focus() ? window.get_focus()->get_tooltip_text().raw() : "")
                          << "\")";
            return nullptr;
        }
        return tab;
    }

    std::unique_ptr<test::WindowManager> manager_;
};

// Started past the first run, the window hands the keys to the page it
// shows once it shows it, whether a link handed over at start or the page
// of the last run (whose web view comes after the window's first frame):
// what is typed reaches the page at once.
TEST_P(AppStartKeysTest, ThePageShownAtStartHasTheKeys) {
    server_.serve("/keys", 200, "text/html",
                  "<html><head><title>Page keys</title></head><body style='height:100%'><p>Type here.</p>"
                  "<script>addEventListener('keydown', e => { if (e.key.length == 1) "
                  "document.title = 'Page keys ' + e.key; })</script></body></html>");
    Defaults::standard().setBool(OnboardingWindow::onboardedKey, true);
    struct Case {
        const char* what;
        bool link;  // else restored
    };
    const Case cases[] = {{"a link handed over at start", true}, {"the page of the last run", false}};
    test::InputHold hold;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string session = "[{\"url\":\"" + server_.url("/keys") + "\",\"pinned\":false}]";
        Defaults::standard().setData("browserSession", Bytes(session.begin(), session.end()));
        start();
        if (c.link)
            handOver({server_.url("/keys")});
        auto tab = pageWithTheKeys("Page keys");
        ASSERT_TRUE(tab);
        Gtk::Window& window = *windows().windows().front().window;
        ASSERT_TRUE(test::realKey(window, XK_q, {})) << "no test input extension on this display";
        EXPECT_TRUE(runMainLoopUntil([&] { return tab->title() == "Page keys q"; }, test::patience))
            << "a letter typed did not reach the page";
        test::endApplication(app_);
    }
}

INSTANTIATE_TEST_SUITE_P(Desks, AppStartKeysTest, testing::Values(test::Desk::bare, test::Desk::openbox),
                         test::deskName);

// The main menu's window keys are the window's as they are pressed: with the
// keys in a page whose script runs on without a break, Ctrl+N and
// Shift+Ctrl+N open their windows and Ctrl+Q quits before the page has
// answered anything.
TEST_P(AppStartKeysTest, TheMenusWindowKeysActBeforeABusyPageAnswers) {
    server_.serve("/busy", 200, "text/html",
                  "<html><head><title>Page busy</title></head><body><input autofocus></body></html>");
    Defaults::standard().setBool(OnboardingWindow::onboardedKey, true);
    Defaults::standard().remove("browserSession");
    start();
    handOver({server_.url("/busy")});
    auto tab = pageWithTheKeys("Page busy");
    ASSERT_TRUE(tab);
    Gtk::Window& window = *windows().windows().front().window;
    Gtk::Widget& web = tab->webView().widget();

    bool quitting = false;
    auto quit = std::dynamic_pointer_cast<Gio::SimpleAction>(app_->lookup_action("quit"));
    ASSERT_TRUE(quit);
    quit->signal_activate().connect([&](const Glib::VariantBase&) { quitting = true; });
    struct Case {
        const char* what;
        unsigned int keysym;
        bool shift;  // Control is held for every one
        std::function<bool()> acted;
    };
    const Case cases[] = {
        {"Ctrl+N", XK_n, false, [&] { return windows().windows().size() == 2; }},
        {"Shift+Ctrl+N", XK_n, true, [&] { return windows().windows().size() == 3; }},
        {"Ctrl+Q", XK_q, false, [&] { return quitting; }},
    };
    test::InputHold hold;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A script that runs on without a break, long past the window's
        // answer to a key, and answers once it ends.
        auto answered = std::make_shared<bool>(false);
        webkit_web_view_evaluate_javascript(
            WEBKIT_WEB_VIEW(web.gobj()), "const end = Date.now() + 15000; while (Date.now() < end) {} 1", -1,
            nullptr, nullptr, nullptr,
            [](GObject*, GAsyncResult*, gpointer data) {
                auto* held = static_cast<std::shared_ptr<bool>*>(data);
                **held = true;
                delete held;
            },
            new std::shared_ptr<bool>(answered));
        if (c.shift)
            ASSERT_TRUE(test::realKey(window, c.keysym, {XK_Control_L, XK_Shift_L}));
        else
            ASSERT_TRUE(test::realKey(window, c.keysym, {XK_Control_L}));
        ASSERT_TRUE(runMainLoopUntil(c.acted, test::patience)) << c.what << " did not act";
        EXPECT_FALSE(*answered) << c.what << " acted only once the page had answered";
    }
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

namespace {

// Garbles the page of the file where the index of the settings' keys
// starts: the tables stay readable, the file fails its check.
void garbleKeyIndex(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    int page = 0;
    if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'sqlite_autoindex_defaults_1'", -1,
                           &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW)
        page = sqlite3_column_int(query, 0);
    sqlite3_finalize(query);
    sqlite3_close(db);
    ASSERT_GT(page, 1);
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    bytes.seekp(static_cast<std::streamoff>(page - 1) * 4096);
    bytes << std::string(4096, '\xA7');
}

// Garbles the first page past the file's header: the table of tables, which
// leads SQLite to every table, is gone; the tables' own pages are whole.
void garbleFirstPage(const std::filesystem::path& file) {
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    bytes.seekp(100);
    bytes << std::string(4096 - 100, '\xA7');
}

// Adds a page SQLite never reaches (the file fails its check for it): a
// leaf whose 1,795 cell pointers all name one row of 10 MB, on overflow
// pages after it. Read once per pointer, it once took a start down.
void addOneCellPointedAtOften(const std::filesystem::path& file) {
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto pages = test::CraftedPages::from(std::move(bytes));
    const std::string record = pages.smallestCell(
        [](std::size_t n) { return test::CraftedPages::defaultsRecord("crafted", std::string(n, 'c')); }, 10u << 20);
    pages.addLeafPointedAtOften(record, 1795);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << pages.file();
}

}  // namespace

// A start on a damaged database opens the window on what could be recovered
// and says so there, and no first-run window shows over the user's data.
TEST_F(AppDelegateTest, AStartOnADamagedDatabaseShowsTheRecoveredDataAndSaysSo) {
    for (const auto damage : {garbleKeyIndex, garbleFirstPage, addOneCellPointedAtOften}) {
        SCOPED_TRACE(damage == garbleKeyIndex     ? "the key index garbled"
                     : damage == garbleFirstPage ? "the first page garbled"
                                                 : "one cell of 10 MB named by 1,795 pointers");
        test::endApplication(app_);
        test::startAfresh();
        startOnADamagedDatabase(damage);
    }
}

void AppDelegateTest::startOnADamagedDatabase(void (*damage)(const std::filesystem::path&)) {
    const Profile personal = ProfileStore::shared().personal();
    std::vector<std::pair<Url, std::string>> marks;
    for (int i = 0; i < 30; ++i)
        marks.emplace_back(*Url::parse("https://site" + std::to_string(i) + ".example/"), "Site " + std::to_string(i));
    ASSERT_EQ(BookmarkStore::store(personal).add(marks), 30u);
    for (int i = 0; i < 40; ++i) {
        VisitRows::Row row{0, Uuid::random(), "https://visit" + std::to_string(i) + ".example/", "Visit", 1000 + i};
        ASSERT_TRUE(Defaults::standard().visitRows().add("visits", row, std::nullopt, 5000, nullptr));
    }
    ASSERT_FALSE(Defaults::standard().contains(OnboardingWindow::onboardedKey));
    // As at the end of a run: everything written and the file closed.
    SharedInstanceBase::resetAllForTesting();
    damage(Paths::configDir() / "defaults.sqlite3");

    testing::internal::CaptureStderr();
    start();
    ASSERT_TRUE(waitForLaunch());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("damaged"), std::string::npos) << said;
    ASSERT_EQ(windows().windows().size(), 1u);
    EXPECT_EQ(BookmarkStore::store(personal).items().size(), 30u);
    EXPECT_EQ(Defaults::standard().visitRows().count("visits"), 40u);

    auto* view = dynamic_cast<BrowserView*>(windows().windows().front().window->get_child());
    ASSERT_NE(view, nullptr);
    StoredDataNotice& notice = view->storedDataNotice();
    EXPECT_TRUE(notice.isShown());
    EXPECT_NE(notice.text().find("damaged"), std::string::npos) << notice.text();
    EXPECT_NE(notice.text().find("40 visits"), std::string::npos) << notice.text();
    Gtk::Window* welcome = OnboardingWindow::shared().window();
    EXPECT_FALSE(welcome && welcome->get_visible()) << "the first-run window showed over recovered data";

    // Read once, it stays read; the next launch says nothing and shows no
    // first run either.
    g_signal_emit_by_name(notice.okButton().gobj(), "clicked");
    EXPECT_FALSE(notice.isShown());
    test::endApplication(app_);
    SharedInstanceBase::resetAllForTesting();
    start();
    ASSERT_TRUE(waitForLaunch());
    EXPECT_FALSE(Defaults::standard().trouble());
    EXPECT_FALSE(Defaults::standard().salvaged()) << "the damaged file was found again";
    welcome = OnboardingWindow::shared().window();
    EXPECT_FALSE(welcome && welcome->get_visible());
}

namespace {

// A copy of the built program, started as the desktop starts it, on the
// session bus at `bus`; its standard error goes to `said`. `config`, when
// given, is its XDG_CONFIG_HOME.
GPid startProgram(const std::string& bus, const std::filesystem::path& said, const std::filesystem::path& config = {}) {
    gchar** environment = g_environ_setenv(g_get_environ(), "DBUS_SESSION_BUS_ADDRESS", bus.c_str(), true);
    if (!config.empty())
        environment = g_environ_setenv(environment, "XDG_CONFIG_HOME", config.c_str(), true);
    const int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    char* argv[] = {const_cast<char*>(ORVO_APP_BINARY), nullptr};
    GPid pid = 0;
    GError* error = nullptr;
    g_spawn_async_with_fds(nullptr, argv, environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, -1, out,
                           err, &error);
    EXPECT_EQ(error, nullptr) << error->message;
    g_clear_error(&error);
    close(err);
    close(out);
    g_strfreev(environment);
    return pid;
}

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every value of the database as it stands on disk, read beside its writer.
std::string storedValues(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    std::string all;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, quote(value) FROM defaults ORDER BY key", -1, &query, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(query) == SQLITE_ROW)
                all += std::string(reinterpret_cast<const char*>(sqlite3_column_text(query, 0))) + "=" +
                       reinterpret_cast<const char*>(sqlite3_column_text(query, 1)) + "\n";
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return all;
}

// Puts the status of child `pid` in `ended` when it ends.
void watchEnd(GPid pid, std::map<GPid, int>& ended) {
    g_child_watch_add(
        pid, +[](GPid pid, gint status, gpointer to) { (*static_cast<std::map<GPid, int>*>(to))[pid] = status; },
        &ended);
}

// Asks `check` at most every few milliseconds: it reads files another
// process writes.
std::function<bool()> nowAndThen(std::function<bool()> check) {
    auto last = std::make_shared<std::chrono::steady_clock::time_point>();
    return [check = std::move(check), last] {
        const auto now = std::chrono::steady_clock::now();
        if (now - *last < 20ms)
            return false;
        *last = now;
        return check();
    };
}

}  // namespace

// Two copies of the program on one folder that can't reach each other over a
// session bus (two desktop sessions, a remote login): the second says so and
// stops without writing anything, and what the first keeps stays whole.
TEST_F(AppDelegateTest, ASecondCopyOnTheSameFolderOutOfReachOfTheBusStopsWithoutWriting) {
    const Profile personal = ProfileStore::shared().personal();
    ASSERT_EQ(BookmarkStore::store(personal).add({{*Url::parse("https://kept.example/"), "Kept"}}), 1u);
    SharedInstanceBase::resetAllForTesting();
    const auto database = Paths::configDir() / "defaults.sqlite3";
    const auto folder = test::makeTempDir("copies");

    // The first copy has no session bus at all; the second has this test's.
    std::map<GPid, int> ended;
    auto watch = [&](GPid pid) { watchEnd(pid, ended); };
    const GPid first = startProgram("unix:path=" + (folder / "no-bus").string(), folder / "first.txt");
    ASSERT_GT(first, 0);
    watch(first);
    ASSERT_TRUE(runMainLoopUntil(
        nowAndThen([&] { return storedValues(database).find("launchCount=1\n") != std::string::npos; }),
        test::patience))
        << "the first copy did not start: " << contents(folder / "first.txt");
    const std::string before = storedValues(database);

    const GPid second = startProgram(g_getenv("DBUS_SESSION_BUS_ADDRESS"), folder / "second.txt");
    ASSERT_GT(second, 0);
    watch(second);
    const std::string message = "Orvo is already running with this folder";
    ASSERT_TRUE(runMainLoopUntil(nowAndThen([&] {
                                     return contents(folder / "second.txt").find(message) != std::string::npos ||
                                            ended.count(second);
                                 }),
                                 test::patience));
    const std::string said = contents(folder / "second.txt");
    EXPECT_NE(said.find(message), std::string::npos) << said;
    EXPECT_NE(said.find("process " + std::to_string(first)), std::string::npos) << said;
    EXPECT_EQ(storedValues(database), before);

    // It waits on its message for the user; told to quit, it ends cleanly.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(bus, nullptr) << error->message;
    GVariant* arguments[] = {g_variant_new_string("quit"), g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                             g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)};
    GVariant* reply = g_dbus_connection_call_sync(bus, AppDelegate::applicationID, "/eu/drelk/Orvo", "org.gtk.Actions",
                                                  "Activate", g_variant_new_tuple(arguments, 3), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    EXPECT_NE(reply, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    if (reply)
        g_variant_unref(reply);
    g_object_unref(bus);
    ASSERT_TRUE(runMainLoopUntil([&] { return ended.count(second) > 0; }, test::patience));
    EXPECT_TRUE(g_spawn_check_wait_status(ended[second], nullptr)) << "status " << ended[second];
    EXPECT_EQ(storedValues(database), before);

    // The first copy goes on, its data whole, and is ended.
    EXPECT_EQ(ended.count(first), 0u) << contents(folder / "first.txt");
    kill(first, SIGTERM);
    ASSERT_TRUE(runMainLoopUntil([&] { return ended.count(first) > 0; }, test::patience));
    g_spawn_close_pid(first);
    g_spawn_close_pid(second);
    SharedInstanceBase::resetAllForTesting();
    EXPECT_EQ(BookmarkStore::store(ProfileStore::shared().personal()).items().size(), 1u);
    EXPECT_EQ(Defaults::standard().integerValue("launchCount"), 1);
}

// Whatever stands at the lock file's name, a second copy of the program out
// of reach of the first's session bus stops without writing, and says who
// has the folder: the first copy, or a program that is not Orvo.
TEST_F(AppDelegateTest, ASecondCopyStopsWhateverHoldsTheFolder) {
    struct Case {
        const char* name;
        // Makes what stands at the lock file's name, in the orvo folder.
        std::function<void(const std::filesystem::path&)> lockFile;
        // The first copy is util-linux's flock(1) instead of Orvo.
        bool otherProgram;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a folder as the lock file", [](const auto& lock) { std::filesystem::create_directories(lock); }, false,
         "Orvo is already running with this folder"},
        {"a link to nowhere as the lock file", [](const auto& lock) { std::filesystem::create_symlink("gone", lock); },
         false, "Orvo is already running with this folder"},
        {"another program holding the folder", [](const auto&) {}, true,
         "is in use by another program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto home = test::makeTempDir("config");
        const auto folder = home / "orvo";
        std::filesystem::create_directories(folder);
        c.lockFile(folder / "lock");
        const auto database = folder / "defaults.sqlite3";
        const auto said = test::makeTempDir("said");
        std::map<GPid, int> ended;
        auto watch = [&](GPid pid) { watchEnd(pid, ended); };

        GPid first = 0;
        if (c.otherProgram) {
            // It says so once it holds the folder.
            const std::string script = "echo held >&2; exec sleep " + std::to_string(test::patience.count() * 3);
            const char* argv[] = {"flock", "--close", folder.c_str(), "sh", "-c", script.c_str(), nullptr};
            const int err = open((said / "first.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            GError* error = nullptr;
            g_spawn_async_with_fds(nullptr, const_cast<char**>(argv), nullptr,
                                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                   [](gpointer) { setpgid(0, 0); }, nullptr, &first, -1, -1, err, &error);
            close(err);
            ASSERT_EQ(error, nullptr) << error->message;
            watch(first);
            ASSERT_TRUE(runMainLoopUntil(nowAndThen([&] { return contents(said / "first.txt") == "held\n"; }),
                                         test::patience));
        } else {
            first = startProgram("unix:path=" + (said / "no-bus").string(), said / "first.txt", home);
            ASSERT_GT(first, 0);
            watch(first);
            ASSERT_TRUE(runMainLoopUntil(
                nowAndThen([&] { return storedValues(database).find("launchCount=1\n") != std::string::npos; }),
                test::patience))
                << "the first copy did not start: " << contents(said / "first.txt");
        }
        const std::string before = storedValues(database);

        const GPid second = startProgram(g_getenv("DBUS_SESSION_BUS_ADDRESS"), said / "second.txt", home);
        ASSERT_GT(second, 0);
        watch(second);
        ASSERT_TRUE(runMainLoopUntil(nowAndThen([&] {
                                         return contents(said / "second.txt").find("changes nothing") !=
                                                    std::string::npos ||
                                                ended.count(second);
                                     }),
                                     test::patience));
        const std::string told = contents(said / "second.txt");
        EXPECT_NE(told.find(c.message), std::string::npos) << told;
        EXPECT_NE(told.find("(process " + std::to_string(first) + ")"), std::string::npos) << told;
        EXPECT_EQ(ended.count(second), 0u) << "it stops on its message, for the user to read";
        EXPECT_EQ(storedValues(database), before);
        EXPECT_EQ(std::filesystem::exists(database), !c.otherProgram);

        for (GPid pid : {second, first}) {
            kill(pid == first && c.otherProgram ? -pid : pid, SIGKILL);
            ASSERT_TRUE(runMainLoopUntil([&] { return ended.count(pid) > 0; }, test::patience));
            g_spawn_close_pid(pid);
        }
    }
}
