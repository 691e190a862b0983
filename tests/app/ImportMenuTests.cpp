/*
 * Runs the real application delegate and activates its menu actions, then checks the import and
 * settings windows that appear: which profile an import goes to, which window they are attached to
 * and that Escape closes them. Both windows are reached through shared objects that outlast a
 * single test, so state can carry over from one test to the next. Nearly every step is followed by
 * a main loop wait, because windows open, close and gain focus only as events are handled.
 */
#include <chrono>
#include <functional>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <X11/keysym.h>

#include "app/AppDelegate.h"
#include "app/WindowTestSupport.h"
#include "core/ProfileStore.h"
#include "core/RealInput.h"
#include "library/ImportWindow.h"
#include "platform/MainLoop.h"
#include "settings/SettingsWindow.h"
#include "support/Limits.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

class ImportMenuTest : public testing::Test {
  protected:
    void TearDown() override { test::endApplication(app_); }

    // Registering starts the application without entering its main loop, so the loop is turned
    // here until the delegate reports that it has launched. Each test calls this before anything
    // else.
    void start() {
        app_ = AppDelegate::create("eu.drelk.Orvo.ImportMenuTests", Gio::Application::Flags::NON_UNIQUE);
        ASSERT_TRUE(app_->register_application());
        ASSERT_TRUE(runMainLoopUntil([&] { return app_->launched(); }, test::patience));
    }

    // Waits for the view as well as the window, because the callers read the profile from the
    // view's model straight away.
    static bool importWindowShows() {
        return runMainLoopUntil(
            [] {
                auto* window = ImportWindow::shared().window();
                return window && window->get_visible() && ImportWindow::shared().view();
            },
            test::patience);
    }

    Glib::RefPtr<AppDelegate> app_;
};

TEST_F(ImportMenuTest, TheMenuItemImportsIntoTheFrontWindowsProfile) {
    start();
    // The random identifier keeps this profile apart from any already in the shared store. It is
    // appended to the current list, because set replaces the whole list.
    const Profile work{Uuid::random(), "Work", "briefcase.fill", 2};
    auto profiles = ProfileStore::shared().profiles.get();
    profiles.push_back(work);
    ProfileStore::shared().profiles.set(profiles);
    app_->windows().newWindow(false, work, {});
    // There may be no front store yet, hence the null check before its profile is compared. The
    // action has to wait for this, or it could be activated while another window is still in
    // front.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return app_->windows().frontStore() && app_->windows().frontStore()->profile() == work; },
        test::patience));

    app_->activate_action("import-bookmarks");
    ASSERT_TRUE(importWindowShows());
    EXPECT_EQ(ImportWindow::shared().view()->model().profile(), work);
}

TEST_F(ImportMenuTest, WithoutAWindowTheMenuItemImportsIntoThePersonalProfile) {
    start();
    for (const auto& entry : app_->windows().windows())
        entry.window->close();
    // With no front store left there is no window to take a profile from, which is the case that
    // falls back to the personal one.
    ASSERT_TRUE(runMainLoopUntil([&] { return app_->windows().frontStore() == nullptr; }, test::patience));

    app_->activate_action("import-bookmarks");
    ASSERT_TRUE(importWindowShows());
    EXPECT_EQ(ImportWindow::shared().view()->model().profile(), ProfileStore::shared().personal());
}

// Each window the menu opens beside a browser window stays attached to the
// window it was opened from.
TEST_F(ImportMenuTest, ImportAndSettingsAttachToTheFrontWindow) {
    start();
    ASSERT_TRUE(runMainLoopUntil([&] { return app_->get_active_window() != nullptr; }, test::patience));
    Gtk::Window* browser = app_->get_active_window();
    struct Case {
        const char* action;
        // A function rather than a pointer, as the window may not exist until the action has run;
        // it is asked afresh at each use.
        std::function<Gtk::Window*()> window;
    };
    const Case cases[] = {
        {"import-bookmarks", [] { return ImportWindow::shared().window(); }},
        {"settings", [] { return SettingsWindow::shared().window(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Brings the browser back to the front in each round, since the window opened in the round
        // before may have been the active one and the new window would then be attached to that.
        browser->present();
        ASSERT_TRUE(runMainLoopUntil([&] { return app_->get_active_window() == browser; }, test::patience));
        app_->activate_action(c.action);
        ASSERT_TRUE(runMainLoopUntil([&] { return c.window() && c.window()->get_mapped(); }, test::patience));
        EXPECT_EQ(c.window()->get_transient_for(), browser);
        c.window()->close();
        // Closing is seen as the window no longer being visible; the shared object still has to
        // give a window here.
        EXPECT_TRUE(runMainLoopUntil([&] { return !c.window()->get_visible(); }, test::patience));
    }
}

// A real Escape closes each of them, wherever in the window the focus is.
TEST_F(ImportMenuTest, EscapeClosesImportAndSettings) {
    start();
    ASSERT_TRUE(runMainLoopUntil([&] { return app_->get_active_window() != nullptr; }, test::patience));
    struct Case {
        const char* action;
        std::function<Gtk::Window*()> window;
    };
    const Case cases[] = {
        {"import-bookmarks", [] { return ImportWindow::shared().window(); }},
        {"settings", [] { return SettingsWindow::shared().window(); }},
    };
    // Taken once, before the loop, while the browser is the active window; later it may be one of
    // the windows under test.
    Gtk::Window* browser = app_->get_active_window();
    test::InputHold hold;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // The keys start in the browser window, so that the window below
        // truly takes them over (one kept from an earlier test may still
        // count itself active).
        ASSERT_TRUE(test::realKey(*browser, XK_Shift_L, {})) << "no test input extension on this display";
        ASSERT_TRUE(runMainLoopUntil([&] { return browser->is_active(); }, test::patience));
        app_->activate_action(c.action);
        ASSERT_TRUE(runMainLoopUntil([&] { return c.window() && c.window()->get_mapped(); }, test::patience));
        // Bound only after the wait has shown that the window exists. It is read again after
        // Escape, so closing must hide the window and not destroy it.
        Gtk::Window& window = *c.window();
        // Without a window manager nothing moves the keyboard to the new
        // window but the key's own focus change to it.
        window.present();
        ASSERT_TRUE(test::realKey(window, XK_Escape, {}));
        EXPECT_TRUE(runMainLoopUntil([&] { return !window.get_visible(); }, test::patience))
            << "Escape did not close it";
    }
}

}  // namespace
