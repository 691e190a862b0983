/*
 * Drives a registered application from a test's own turns of the main loop instead of run(), and
 * checks through the windows' menus that the application menu comes last and that its actions work
 * from there. The fixture keeps the application between launch() and TearDown, which ends it so
 * that the next one can take the same id.
 */
#include <chrono>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/AppDelegate.h"
#include "app/WindowTestSupport.h"
#include "platform/MainLoop.h"
#include "support/Limits.h"
#include "window/BrowserTopBar.h"
#include "window/BrowserView.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

class WindowMenu : public testing::Test {
  protected:
    void TearDown() override { test::endApplication(app_); }

    // Registering does not turn the main loop, so the loop is run here until the application
    // reports that it has launched.
    void launch() {
        app_ = AppDelegate::create("eu.drelk.Orvo.WindowMenuTests", Gio::Application::Flags::NON_UNIQUE);
        ASSERT_TRUE(app_->register_application());
        ASSERT_TRUE(runMainLoopUntil([&] { return app_->launched(); }, test::patience));
    }

    BrowserMenu& moreMenu(std::size_t window) {
        auto* view = dynamic_cast<BrowserView*>(app_->windows().windows().at(window).window->get_child());
        EXPECT_TRUE(view);
        return view->topBar().moreMenu();
    }

    Glib::RefPtr<AppDelegate> app_;
};

TEST_F(WindowMenu, EveryWindowsMoreMenuEndsWithTheApplicationMenu) {
    launch();
    ASSERT_EQ(app_->windows().windows().size(), 1u);
    EXPECT_EQ(moreMenu(0).describeItems().back(), "Orvo >");

    // Its items reach the application's actions from inside the window: this
    // one opens a second window, whose menu ends the same way.
    moreMenu(0).activate_action("app.new-window");
    ASSERT_TRUE(runMainLoopUntil([&] { return app_->windows().windows().size() == 2; }, test::patience));
    EXPECT_EQ(moreMenu(1).describeItems().back(), "Orvo >");
}

}  // namespace
