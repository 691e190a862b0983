#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/AppDelegate.h"
#include "app/WindowTestSupport.h"
#include "core/BrowserTab.h"
#include "core/RealInput.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "settings/SettingsTestSupport.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestEnvironment.h"
#include "support/TestServer.h"
#include "updater/UpdateSettingsRows.h"
#include "updater/Updater.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

const std::string cantUpdate = "This copy of Orvo can't update itself. Download Orvo from ";

Gtk::Button* findButton(Gtk::Widget& root, const std::string& label) {
    return dynamic_cast<Gtk::Button*>(test::findWidget(root, [&](Gtk::Widget& widget) {
        auto* button = dynamic_cast<Gtk::Button*>(&widget);
        return button && button->get_label().raw() == label;
    }));
}

// The section of the form with that header.
Gtk::Widget* section(SettingsView& form, const std::string& title) {
    return test::findWidget(form, [&](Gtk::Widget& widget) {
        return ADW_IS_PREFERENCES_GROUP(widget.gobj()) &&
               adw_preferences_group_get_title(ADW_PREFERENCES_GROUP(widget.gobj())) == title;
    });
}

Gtk::ScrolledWindow& scroller(SettingsView& form) {
    auto* found = dynamic_cast<Gtk::ScrolledWindow*>(test::findWidget(
        form, [](Gtk::Widget& widget) { return dynamic_cast<Gtk::ScrolledWindow*>(&widget) != nullptr; }));
    EXPECT_NE(found, nullptr);
    return *found;
}

// Whether the whole of `widget` lies inside the part of the form that shows.
bool inView(SettingsView& form, Gtk::Widget& widget) {
    Gtk::ScrolledWindow& scrolled = scroller(form);
    double x = 0, y = 0;
    if (!widget.get_mapped() || !widget.translate_coordinates(scrolled, 0, 0, x, y))
        return false;
    return y >= 0 && y + widget.get_height() <= scrolled.get_height();
}

// The application as the program starts it, with its first window.
class TheApplicationsSettingsWindow : public testing::Test {
  protected:
    void SetUp() override {
        // The first-run window would take the keyboard from the browser window.
        Defaults::standard().setBool("onboarded", true);
        app_ = AppDelegate::create("eu.drelk.Orvo.SettingsUpdatesTests", Gio::Application::Flags::NON_UNIQUE);
        app_->signal_window_added().connect([this](Gtk::Window*) {
            if (!firstWindowSawLibadwaita_)
                firstWindowSawLibadwaita_ = adw_is_initialized();
        });
        ASSERT_TRUE(app_->register_application());
        ASSERT_TRUE(runMainLoopUntil([&] { return app_->launched(); }, test::patience));
    }
    void TearDown() override {
        if (auto* window = SettingsWindow::shared().window())
            window->set_visible(false);
        test::endApplication(app_);
    }

    SettingsView& openSettings() {
        app_->activate_action("settings");
        Gtk::Window& window = *SettingsWindow::shared().window();
        SettingsView& form = *SettingsWindow::shared().view();
        EXPECT_TRUE(
            runMainLoopUntil([&] { return window.get_mapped() && form.get_height() > 0; }, test::patience));
        EXPECT_TRUE(test::waitForFrames(form)) << "the settings window drew no frames";
        return form;
    }

    Glib::RefPtr<AppDelegate> app_;
    std::optional<bool> firstWindowSawLibadwaita_;
};

// libadwaita's style sheet is what spaces the form: a section's header
// stands apart from its boxed rows, which stand apart from the window's edge.
TEST_F(TheApplicationsSettingsWindow, LibadwaitaIsReadyBeforeTheFirstWindowAndStylesTheForm) {
    EXPECT_TRUE(adw_is_initialized());
    ASSERT_TRUE(firstWindowSawLibadwaita_.has_value());
    EXPECT_TRUE(*firstWindowSawLibadwaita_);

    SettingsView& form = openSettings();
    Gtk::Widget* general = section(form, "General");
    ASSERT_NE(general, nullptr);
    Gtk::Label* header = test::findLabel(*general, "General");
    auto* rows = dynamic_cast<Gtk::ListBox*>(test::findWidget(
        *general, [](Gtk::Widget& widget) { return dynamic_cast<Gtk::ListBox*>(&widget) != nullptr; }));
    ASSERT_NE(header, nullptr);
    ASSERT_NE(rows, nullptr);
    double x = 0, headerTop = 0, rowsTop = 0, rowsLeft = 0;
    header->translate_coordinates(form, 0, 0, x, headerTop);
    rows->translate_coordinates(form, 0, 0, rowsLeft, rowsTop);
    EXPECT_GE(rowsTop - (headerTop + header->get_height()), 6) << "the header touches its rows";
    EXPECT_TRUE(rows->has_css_class("boxed-list"));
    EXPECT_GE(rowsLeft, 6) << "the rows sit on the window's edge";
    EXPECT_LE(rowsLeft + rows->get_width(), form.get_width() - 6) << "the rows sit on the window's edge";
}

// "Check for Updates…" shows the Updates section wherever the form was
// left, and a build without the signing key answers there at once.
TEST_F(TheApplicationsSettingsWindow, CheckForUpdatesShowsTheAnswerInTheUpdatesSection) {
    if (Updater::shared().hasSigningKey())
        GTEST_SKIP() << "this build carries an update signing key";
    SettingsView& form = openSettings();
    Gtk::ScrolledWindow& scrolled = scroller(form);
    auto adjustment = scrolled.get_vadjustment();
    adjustment->set_value(adjustment->get_upper());
    Gtk::Widget* updates = section(form, "Updates");
    ASSERT_NE(updates, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return !inView(form, *updates); }, test::patience))
        << "the form did not scroll";

    app_->activate_action("check-for-updates");
    EXPECT_EQ(Updater::shared().state(),
              Updater::State::failed(cantUpdate + Updater::shared().site() + "/orvo."));
    EXPECT_TRUE(runMainLoopUntil([&] { return inView(form, *updates); }, test::patience))
        << "the Updates section is out of sight";
    Gtk::Label* status = test::findLabel(*updates, cantUpdate + Updater::shared().site() + "/orvo.");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(inView(form, *status));
    // The section's header shows too, below the window's top edge.
    Gtk::Label* header = test::findLabel(*updates, "Updates");
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(inView(form, *header));
}

// A copy that can't update itself offers nothing it can't do: the
// automatic-update switch stands off and can't be turned, whatever was
// stored, and "Check Now" says where a new copy comes from.
TEST_F(TheApplicationsSettingsWindow, AKeylessBuildFixesTheSwitchOffAndCheckNowSaysWhy) {
    if (Updater::shared().hasSigningKey())
        GTEST_SKIP() << "this build carries an update signing key";
    Defaults::standard().setBool("autoUpdate", true);
    SettingsView& form = openSettings();
    Gtk::Widget* updates = section(form, "Updates");
    ASSERT_NE(updates, nullptr);
    Gtk::Widget* row = test::findWidget(*updates, [](Gtk::Widget& widget) {
        return ADW_IS_ACTION_ROW(widget.gobj()) &&
               adw_preferences_row_get_title(ADW_PREFERENCES_ROW(widget.gobj())) ==
                   std::string("Update Orvo automatically");
    });
    ASSERT_NE(row, nullptr);
    auto* toggle = dynamic_cast<Gtk::Switch*>(
        test::findWidget(*row, [](Gtk::Widget& widget) { return dynamic_cast<Gtk::Switch*>(&widget); }));
    ASSERT_NE(toggle, nullptr);
    test::scrollIntoView(*toggle);
    ASSERT_TRUE(runMainLoopUntil([&] { return inView(form, *toggle); }, test::patience));
    EXPECT_FALSE(toggle->get_active()) << "the switch shows automatic updates on";
    EXPECT_FALSE(toggle->is_sensitive()) << "the switch can be turned";

    // A click on the row turns nothing and writes nothing.
    ASSERT_TRUE(test::realClick(*row, false)) << "no test input extension on this display";
    Gtk::Button* checkNow = findButton(*updates, "Check Now");
    ASSERT_NE(checkNow, nullptr);
    ASSERT_TRUE(test::realClick(*checkNow, false));
    const std::string why = cantUpdate + Updater::shared().site() + "/orvo.";
    EXPECT_TRUE(runMainLoopUntil([&] { return test::findLabel(*updates, why) != nullptr; }, test::patience))
        << "Check Now showed nothing";
    EXPECT_FALSE(toggle->get_active());
    EXPECT_EQ(Defaults::standard().boolValue("autoUpdate"), true);
}

// The form's "What's New" opens the page as the menu item does: in a new,
// selected tab of the front window.
TEST_F(TheApplicationsSettingsWindow, WhatsNewOpensThePageInTheFrontWindow) {
    BrowserStore* store = app_->windows().frontStore();
    ASSERT_NE(store, nullptr);
    // The page's site is out of reach: its load goes to a loopback proxy.
    test::TestServer proxy;
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.url("").c_str(), nullptr);
    webkit_network_session_set_proxy_settings(store->configuration().session(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                              settings);
    webkit_network_proxy_settings_free(settings);
    const std::size_t tabs = store->tabs.get().size();

    SettingsView& form = openSettings();
    Gtk::Button* whatsNew = findButton(form, "What's New");
    ASSERT_NE(whatsNew, nullptr);
    test::scrollIntoView(*whatsNew);
    ASSERT_TRUE(runMainLoopUntil([&] { return inView(form, *whatsNew); }, test::patience));
    ASSERT_TRUE(test::realClick(*whatsNew, false)) << "no test input extension on this display";

    const Url page = Updater::shared().whatsNew();
    ASSERT_TRUE(runMainLoopUntil([&] { return store->tabs.get().size() == tabs + 1; }, test::patience))
        << "no tab was opened";
    ASSERT_TRUE(store->active());
    EXPECT_TRUE(runMainLoopUntil([&] { return store->active()->url.get() == page; }, test::patience))
        << "the new tab shows "
        << (store->active()->url.get() ? store->active()->url.get()->absoluteString() : "");
    // The page's request reaches the proxy once its web process is up; the
    // case ends no sooner, as a process still starting would look for the
    // profile's folders after the next case has emptied the home.
    EXPECT_TRUE(runMainLoopUntil([&] { return !proxy.requests().empty(); }, test::patience))
        << "the page was never asked for";
}

// The updater's rows over an updater of a build without the signing key,
// whose site is a loopback server that counts what it is asked.
class KeylessUpdateRows : public testing::Test {
  protected:
    void SetUp() override {
        adw_init();
        Updater::Config config;
        config.site = "127.0.0.1";
        config.origin = server_.url("");
        config.arch = "a";
        config.installation = test::makeTempDir("install") / "orvo";
        config.currentVersion = "1.0";
        config.currentBuild = 10;
        config.quit = [] {};
        updater_ = std::make_unique<Updater>(config);
        auto* page = adw_preferences_page_new();
        auto* group = ADW_PREFERENCES_GROUP(adw_preferences_group_new());
        adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), group);
        window_.set_child(*Glib::wrap(page));
        window_.set_default_size(520, 400);
        rows_ = std::make_unique<UpdateSettingsRows>(*updater_, group, [](const Url&) {});
        window_.present();
        ASSERT_TRUE(test::waitUntilShown(window_));
    }
    void TearDown() override { window_.destroy(); }

    test::TestServer server_;
    std::unique_ptr<Updater> updater_;
    Gtk::Window window_;
    std::unique_ptr<UpdateSettingsRows> rows_;
};

TEST_F(KeylessUpdateRows, CheckNowSaysSoAtOnceAndContactsNothing) {
    Gtk::Button& checkNow = rows_->actionButton();
    ASSERT_EQ(checkNow.get_label(), "Check Now");
    ASSERT_TRUE(test::realClick(checkNow, false)) << "no test input extension on this display";
    ASSERT_TRUE(runMainLoopUntil([&] { return updater_->state().kind != Updater::State::Kind::idle; },
                                 test::patience))
        << "the click did not reach the button";
    EXPECT_EQ(rows_->statusLabel().get_text().raw(), cantUpdate + "127.0.0.1/orvo.");
    EXPECT_TRUE(checkNow.get_sensitive());

    // A request of the test's own, made after the click, has its answer only
    // after anything the click had sent would have reached the server.
    server_.serve("/after", 200, "text/plain", "after");
    bool answered = false;
    Http::Request after;
    after.url = *Url::parse(server_.url("/after"));
    auto request = Http::fetch(after, [&](Http::Response) { answered = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return answered; }, test::patience)) << "the server never answered";
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests().front().path, "/after");
}

}  // namespace
