/*
 * Runs the settings form in its real window against the shared Defaults and checks both
 * directions: a click must store a value, and a value stored elsewhere must show in the form. The
 * base fixture logs the key of each change signal in writes_, which lets tests prove that showing
 * a value writes nothing back. Tests expect the form's keys to be absent at the start, and one
 * that prepares values clears the log before open(). The derived fixture adds a running
 * application, to follow a setting from the form into browser windows opened later.
 */
#include <chrono>
#include <string>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "../core/RealInput.h"
#include "app/AppDelegate.h"
#include "app/WindowTestSupport.h"
#include "core/BrowserTab.h"
#include "core/Prefs.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "settings/SettingsTestSupport.h"
#include "settings/SettingsWindow.h"
#include "support/Limits.h"
#include "support/TestServer.h"
#include "window/BrowserView.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

struct Setting {
    const char* key;
    // What counts while the key is absent; tests store the opposite so that a change can be told
    // from the default.
    bool fallback;
};

// The seven switches of the form and what each shows while its key is absent.
const std::vector<Setting> toggles{
    {"restoreTabs", true},   {"autoUpdate", false},     {"searchSuggestions", true}, {"searchAnswers", true},
    {"blockTrackers", true}, {"tavviReadsPages", true}, {"narrowTabs", false},
};

// The seven switches plus the search engine. A new setting belongs here as well, or the checks for
// absent keys pass it over.
const std::vector<const char*> allKeys{"searchEngine",    "restoreTabs", "blockTrackers",
                                       "tavviReadsPages", "narrowTabs",  "searchSuggestions",
                                       "searchAnswers",   "autoUpdate"};

class SettingsForm : public testing::Test {
  protected:
    // libadwaita is started before the window is shown. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    SettingsView& open() {
        test::startLibadwaita();
        SettingsWindow::shared().show([this] { ++makeDefaults_; });
        Gtk::Window* window = SettingsWindow::shared().window();
        EXPECT_TRUE(window && test::waitUntilShown(*window));
        return *SettingsWindow::shared().view();
    }

    // Every write to the defaults database while the test runs.
    std::vector<std::string> writes_;
    // Connected while the fixture is built, so writes made in SetUp are logged too. It stands
    // after writes_, which the handler fills.
    sigc::connection watch_ = Defaults::standard().signalChanged().connect(
        [this](const std::string& key) { writes_.push_back(key); });
    int makeDefaults_ = 0;

    // The handler holds this, and the shared Defaults outlives the fixture, so it must be
    // disconnected here.
    void TearDown() override { watch_.disconnect(); }
};

TEST_F(SettingsForm, WithNothingStoredTheDefaultsShowAndNothingIsWritten) {
    for (const char* key : allKeys)
        ASSERT_FALSE(Defaults::standard().contains(key));
    SettingsView& form = open();
    EXPECT_EQ(adw_combo_row_get_selected(form.engineRow()), 0u) << "Google";
    for (const auto& setting : toggles) {
        ASSERT_TRUE(form.toggle(setting.key)) << setting.key;
        EXPECT_EQ(form.toggle(setting.key)->get_active(), setting.fallback) << setting.key;
    }
    // A frame is awaited so that a write made while the form is first laid out would be caught as
    // well.
    ASSERT_TRUE(test::waitForFrames(form)) << "the form drew no frames";
    EXPECT_TRUE(writes_.empty());
    for (const char* key : allKeys)
        EXPECT_FALSE(Defaults::standard().contains(key)) << key;
}

TEST_F(SettingsForm, StoredValuesShowWithoutBeingWrittenBack) {
    Defaults& defaults = Defaults::standard();
    for (const auto& setting : toggles)
        defaults.setBool(setting.key, !setting.fallback);
    defaults.setString("searchEngine", "ecosia");
    writes_.clear();

    SettingsView& form = open();
    EXPECT_EQ(adw_combo_row_get_selected(form.engineRow()), 3u) << "Ecosia";
    for (const auto& setting : toggles)
        EXPECT_EQ(form.toggle(setting.key)->get_active(), !setting.fallback) << setting.key;
    ASSERT_TRUE(test::waitForFrames(form)) << "the form drew no frames";
    EXPECT_TRUE(writes_.empty());
}

TEST_F(SettingsForm, EverySwitchRoundTripsThroughTheDefaults) {
    SettingsView& form = open();
    for (const auto& setting : toggles) {
        Gtk::Switch& control = *form.toggle(setting.key);
        // A real click lands at a place on screen, so the switch has to be scrolled into view
        // before it.
        test::scrollIntoView(control);
        ASSERT_TRUE(test::realClick(control, false));
        // The key is absent until the first click, so its presence marks the write. At the second
        // click it may already exist, and the wait is for the value instead.
        ASSERT_TRUE(
            runMainLoopUntil([&] { return Defaults::standard().contains(setting.key); }, test::patience))
            << setting.key;
        EXPECT_EQ(Defaults::standard().boolValue(setting.key), !setting.fallback) << setting.key;
        EXPECT_EQ(Prefs::boolean(setting.key, setting.fallback), !setting.fallback) << setting.key;
        EXPECT_EQ(control.get_active(), !setting.fallback);

        ASSERT_TRUE(test::realClick(control, false));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return Defaults::standard().boolValue(setting.key) == setting.fallback; }, test::patience))
            << setting.key;
    }
    // Each click wrote its own key once, nothing else.
    std::vector<std::string> expected;
    // Order and repeats count: restoreTabs twice, then autoUpdate twice, and so on, 14 entries for
    // seven switches.
    for (const auto& setting : toggles) {
        expected.push_back(setting.key);
        expected.push_back(setting.key);
    }
    EXPECT_EQ(writes_, expected);
}

TEST_F(SettingsForm, ValuesWrittenElsewhereShowAtOnce) {
    SettingsView& form = open();
    Defaults& defaults = Defaults::standard();
    // The update question card answers "autoUpdate" from a browser window.
    defaults.setBool("autoUpdate", true);
    // No main loop is run between the write and this check, so the form has to follow the change
    // within the write itself.
    EXPECT_TRUE(form.toggle("autoUpdate")->get_active());
    defaults.setBool("narrowTabs", true);
    EXPECT_TRUE(form.toggle("narrowTabs")->get_active());
    // A removal signals a change too, which is why narrowTabs stands twice in the expected log.
    defaults.remove("narrowTabs");
    EXPECT_FALSE(form.toggle("narrowTabs")->get_active()) << "an absent key shows its default again";
    defaults.setString("searchEngine", "bing");
    EXPECT_EQ(adw_combo_row_get_selected(form.engineRow()), 2u);
    // An unknown engine is shown as row 0 but left in the store as it is; the last check would
    // fail if the form corrected it.
    defaults.setString("searchEngine", "nonsense");
    EXPECT_EQ(adw_combo_row_get_selected(form.engineRow()), 0u) << "what the readers take: Google";
    // Showing them wrote nothing back.
    EXPECT_EQ(writes_, (std::vector<std::string>{"autoUpdate", "narrowTabs", "narrowTabs", "searchEngine",
                                                 "searchEngine"}));
    EXPECT_EQ(defaults.stringValue("searchEngine"), "nonsense");
}

TEST_F(SettingsForm, ChoosingAnEngineStoresItAndTheNextSearchUsesIt) {
    SettingsView& form = open();
    ASSERT_EQ(Prefs::searchURL("orvo")->host(), "www.google.com");
    Gtk::Widget* row = Glib::wrap(GTK_WIDGET(form.engineRow()));
    ASSERT_TRUE(test::realClick(*row, false));
    Gtk::Label* choice = nullptr;
    // The condition stores the label as it looks for it, so choice is set once the wait succeeds,
    // when the opened list holds that label.
    ASSERT_TRUE(runMainLoopUntil([&] { return (choice = test::findLabel(*row, "DuckDuckGo")) != nullptr; },
                                 test::patience));
    ASSERT_TRUE(test::waitForFrames(*choice)) << "the list of engines drew no frames";
    ASSERT_TRUE(test::realClick(*choice, false));
    ASSERT_TRUE(
        runMainLoopUntil([] { return Defaults::standard().contains("searchEngine"); }, test::patience));
    EXPECT_EQ(Defaults::standard().stringValue("searchEngine"), "duckduckgo");
    EXPECT_EQ(Prefs::engine(), Prefs::Engine::duckduckgo);
    EXPECT_EQ(Prefs::searchURL("orvo")->host(), "duckduckgo.com");
    EXPECT_EQ(writes_, std::vector<std::string>{"searchEngine"});
}

TEST_F(SettingsForm, OneWindowHiddenOnCloseAndPresentedAgain) {
    open();
    Gtk::Window* window = SettingsWindow::shared().window();
    SettingsView* form = SettingsWindow::shared().view();
    EXPECT_EQ(window->get_title(), "Orvo Settings");
    EXPECT_FALSE(window->get_resizable());
    EXPECT_EQ(form->get_width(), SettingsView::width);
    EXPECT_EQ(form->get_height(), SettingsView::height);

    // Leaves a mark in the form, the text checked after reopening; a form built anew would not
    // carry it.
    form->clearAllHistory();
    window->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return !window->get_visible(); }, test::patience));
    EXPECT_EQ(SettingsWindow::shared().window(), window) << "closing keeps the window";

    // An empty callback: if this one replaced the first, the click on the button below would leave
    // makeDefaults_ at 0.
    SettingsWindow::shared().show([] {});
    ASSERT_TRUE(test::waitUntilShown(*window));
    EXPECT_EQ(SettingsWindow::shared().window(), window);
    EXPECT_EQ(SettingsWindow::shared().view(), form);
    EXPECT_EQ(form->cleared(), "History cleared") << "the form is the one left";
    // The first callback stays in use.
    test::scrollIntoView(form->defaultBrowserButton());
    ASSERT_TRUE(test::realClick(form->defaultBrowserButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return makeDefaults_ == 1; }, test::patience));
}

// The application's side: Ctrl+comma and the "Settings…" item of the
// application menu open the form, and what it stores reaches browser windows
// opened afterwards without a restart.
class SettingsFromTheApplication : public SettingsForm {
  protected:
    void SetUp() override {
        // The first-run window would take the keyboard from the browser window.
        Defaults::standard().setBool("onboarded", true);
        writes_.clear();
        // NON_UNIQUE keeps a running instance with the same id from taking over the launch.
        app_ = AppDelegate::create("eu.drelk.Orvo.SettingsTests", Gio::Application::Flags::NON_UNIQUE);
        ASSERT_TRUE(app_->register_application());
        ASSERT_TRUE(runMainLoopUntil([&] { return app_->launched(); }, test::patience));
    }
    void TearDown() override {
        // The application ends while the log is still connected; the base class disconnects last.
        test::endApplication(app_);
        SettingsForm::TearDown();
    }
    BrowserView& view(std::size_t index) {
        return *dynamic_cast<BrowserView*>(app_->windows().windows().at(index).window->get_child());
    }
    Glib::RefPtr<AppDelegate> app_;
};

TEST_F(SettingsFromTheApplication, ControlCommaOpensTheForm) {
    Gtk::Window& browser = *app_->windows().windows().at(0).window;
    ASSERT_TRUE(test::waitUntilShown(browser));
    ASSERT_TRUE(test::realKey(browser, XK_comma, true));
    ASSERT_TRUE(runMainLoopUntil(
        [] { return SettingsWindow::shared().window() && SettingsWindow::shared().window()->get_mapped(); },
        test::patience));

    // The item of the application menu, which every window's More menu shows.
    GMenuModel* menu = G_MENU_MODEL(app_->applicationMenu()->gobj());
    std::string action;
    // The top level holds sections, with the real items behind a link. An item without such a link
    // gives null, which ends the inner loop at once. The link is a new reference and the two
    // strings are copies, so they are released on each pass. If nothing matches, action stays
    // empty and the check below fails.
    for (int section = 0; section < g_menu_model_get_n_items(menu); ++section) {
        GMenuModel* items = g_menu_model_get_item_link(menu, section, G_MENU_LINK_SECTION);
        for (int i = 0; items && i < g_menu_model_get_n_items(items); ++i) {
            char* label = nullptr;
            char* name = nullptr;
            g_menu_model_get_item_attribute(items, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
            g_menu_model_get_item_attribute(items, i, G_MENU_ATTRIBUTE_ACTION, "s", &name);
            if (label && std::string(label) == "Settings…" && name)
                action = name;
            g_free(label);
            g_free(name);
        }
        if (items)
            g_object_unref(items);
    }
    // The "app." prefix names the application's action group; activate_action on the application
    // takes the bare name, as in the next test.
    EXPECT_EQ(action, "app.settings");
}

TEST_F(SettingsFromTheApplication, SettingsReachWindowsOpenedAfterwards) {
    EXPECT_FALSE(view(0).state().narrow.get());
    app_->activate_action("settings");
    // Taken without waiting: the action must have built the form by the time it returns, though
    // the window may still have to appear.
    SettingsView& form = *SettingsWindow::shared().view();
    ASSERT_TRUE(test::waitUntilShown(*SettingsWindow::shared().window()));
    test::scrollIntoView(*form.toggle("narrowTabs"));
    ASSERT_TRUE(test::realClick(*form.toggle("narrowTabs"), false));
    ASSERT_TRUE(runMainLoopUntil([] { return Defaults::standard().boolValue("narrowTabs") == true; },
                                 test::patience));

    app_->activate_action("new-window");
    ASSERT_EQ(app_->windows().windows().size(), 2u);
    EXPECT_TRUE(view(1).state().narrow.get()) << "a window opened later starts narrow";
    EXPECT_FALSE(view(0).state().narrow.get()) << "an open window keeps its column";

    // The restore setting reaches browser models made later: while it is on
    // a new window of the profile takes up the stored session, once it is
    // off a new window does not.
    test::TestServer server;
    server.serve("/kept", 200, "text/html", "<title>Kept</title>kept");
    const std::string page = server.url("/kept");
    // The tab is opened in window 1, so finding its address in window 2 shows that it came from
    // the stored session.
    app_->windows().windows().at(1).store->newTab(Url::parse(page), true);
    auto restored = [&](std::size_t window) {
        for (const auto& tab : app_->windows().windows().at(window).store->tabs.get())
            if (tab->url.get() && tab->url.get()->absoluteString() == page)
                return true;
        return false;
    };
    app_->activate_action("new-window");
    ASSERT_EQ(app_->windows().windows().size(), 3u);
    // An ASSERT, because the last check means nothing unless a restore is seen to work first.
    ASSERT_TRUE(restored(2));

    test::scrollIntoView(*form.toggle("restoreTabs"));
    ASSERT_TRUE(test::realClick(*form.toggle("restoreTabs"), false));
    ASSERT_TRUE(runMainLoopUntil([] { return Defaults::standard().boolValue("restoreTabs") == false; },
                                 test::patience));
    app_->activate_action("new-window");
    ASSERT_EQ(app_->windows().windows().size(), 4u);
    EXPECT_FALSE(restored(3));
}

}  // namespace
