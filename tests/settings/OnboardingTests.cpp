/*
 * Drives the first-run window with real keys and clicks and checks which ways of leaving it count
 * as finishing. The stored "onboarded" flag ties the launches together: without it a launch shows
 * the window, Start browsing on the last page sets it, and closing the window or pressing Escape
 * leaves it unset. Tests launch, wait until the window is shown, and call settle() after a page
 * change before the next input. The last two tests need no application and check plain functions:
 * the step capsules' sizes and the choice of title-bar buttons.
 */
#include <chrono>
#include <string>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "../core/RealInput.h"
#include "app/AppDelegate.h"
#include "app/WindowTestSupport.h"
#include "library/ImportWindow.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "settings/OnboardingSteps.h"
#include "settings/OnboardingWindow.h"
#include "settings/SettingsTestSupport.h"
#include "settings/WindowButtons.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/SessionBus.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// Registered while the program's globals are set up, before any test runs. The variable exists
// only to make that call; the test framework owns the object and deletes it.
const auto* const sessionBus = testing::AddGlobalTestEnvironment(new test::PrivateSessionBus);

// Each launch registers on a session bus, as on a desktop; a later launch in
// the same test takes the id of the one before.
class Onboarding : public testing::Test {
  protected:
    void launch() {
        // The bus must be in place before the application registers, as registering connects to
        // it.
        ASSERT_TRUE(test::usePrivateSessionBus());
        app_ = AppDelegate::create("eu.drelk.Orvo.OnboardingTests", Gio::Application::Flags::NON_UNIQUE);
        ASSERT_TRUE(app_->register_application());
        ASSERT_TRUE(runMainLoopUntil([&] { return app_->launched(); }, test::patience));
    }
    void TearDown() override { test::endApplication(app_); }

    Gtk::Window* window() { return OnboardingWindow::shared().window(); }
    OnboardingView& view() { return *OnboardingWindow::shared().view(); }
    // Dereferences the window, so it may be called only after a launch that made one.
    bool waitForKeyboard() { return test::waitUntilShown(*window()); }
    // Waits for the page change to play out (the current page wholly shown,
    // the others gone) and be drawn, so the next input meets the new page.
    void settle() {
        // Read once, so the page change must already have begun when this is called; otherwise it
        // would wait for the old page, which is at rest already.
        const int step = view().step();
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                // At rest the current page is at exactly 1 and each other page at exactly 0. Any
                // value between them means the change is still playing, so the comparison can be
                // exact.
                for (int i = 0; i <= OnboardingView::lastStep; ++i)
                    if (view().page(i).progress() != (i == step ? 1.0 : 0.0))
                        return false;
                return true;
            },
            test::patience))
            << "the change to page " << step << " did not come to rest";
        ASSERT_TRUE(test::waitForFrames(*window())) << "the onboarding window drew no frames";
    }

    Glib::RefPtr<AppDelegate> app_;
};

TEST_F(Onboarding, AppearsOnAFreshProfileInFrontOfTheFirstWindow) {
    // The rest rests on a profile without the flag, so the test stops here if an earlier one left
    // it behind.
    ASSERT_FALSE(Defaults::standard().contains("onboarded"));
    launch();
    ASSERT_TRUE(window());
    ASSERT_TRUE(waitForKeyboard());
    // The first-run window belongs to the first browser window, which keeps it in front. at(0)
    // throws if there is no such window.
    EXPECT_EQ(window()->get_transient_for(), app_->windows().windows().at(0).window.get());
    EXPECT_FALSE(window()->get_resizable());
    EXPECT_EQ(window()->get_width(), OnboardingView::width);
    EXPECT_EQ(window()->get_height(), OnboardingView::height);
    EXPECT_EQ(view().step(), 0);
    EXPECT_FALSE(view().backButton().get_visible());
    EXPECT_EQ(view().nextButton().get_label(), "Continue");
    EXPECT_TRUE(test::findLabel(view(), "orvo"));
}

TEST_F(Onboarding, ReturnAnswersOnEveryStepAndStartBrowsingEndsTheFirstRun) {
    launch();
    ASSERT_TRUE(waitForKeyboard());
    struct Step {
        int step;
        const char* heading;
        const char* right;
        bool back;
    };
    const Step steps[] = {
        {0, "orvo", "Continue", false},
        {1, "Bring your web with you", "Continue", true},
        {2, "Make Orvo your browser", "Start browsing", true},
    };
    for (const Step& expected : steps) {
        settle();
        EXPECT_EQ(view().step(), expected.step);
        EXPECT_EQ(view().steps().step(), expected.step);
        EXPECT_TRUE(test::findLabel(view().page(expected.step), expected.heading)) << expected.step;
        EXPECT_EQ(view().nextButton().get_label(), expected.right);
        EXPECT_EQ(view().backButton().get_visible(), expected.back);
        // Checked on every page before Return is pressed, so merely reaching the last page must
        // not finish the first run.
        EXPECT_FALSE(Defaults::standard().contains("onboarded"));
        ASSERT_TRUE(test::realKey(*window(), XK_Return, false));
        // The last page has no next one; there Return ends the first run, which the wait for the
        // flag after the loop covers.
        if (expected.step < 2) {
            ASSERT_TRUE(runMainLoopUntil([&] { return view().step() == expected.step + 1; }, test::patience));
        }
    }
    ASSERT_TRUE(runMainLoopUntil([] { return Defaults::standard().contains("onboarded"); }, test::patience));
    EXPECT_EQ(Defaults::standard().boolValue("onboarded"), true);
    // The window is hidden, not gone: its address is compared after the next launch to show that
    // no new one was made.
    ASSERT_TRUE(runMainLoopUntil([&] { return !window()->get_visible(); }, test::patience));

    // No later launch shows it again.
    Gtk::Window* closed = window();
    test::endApplication(app_);
    launch();
    EXPECT_EQ(window(), closed);
    EXPECT_FALSE(window()->get_visible());
}

TEST_F(Onboarding, ReturnStaysWithTheRightHandButtonWhereverTheFocusIs) {
    launch();
    ASSERT_TRUE(waitForKeyboard());
    ASSERT_TRUE(test::realClick(view().nextButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return view().step() == 1; }, test::patience));
    settle();
    // Return would normally press the focused button. Going on to step 2 and not back to 0 shows
    // that Continue still answers.
    view().backButton().grab_focus();
    ASSERT_TRUE(test::realKey(*window(), XK_Return, false));
    ASSERT_TRUE(runMainLoopUntil([&] { return view().step() == 2; }, test::patience));
}

TEST_F(Onboarding, BackAndContinueMoveBetweenThePages) {
    launch();
    ASSERT_TRUE(waitForKeyboard());
    ASSERT_TRUE(test::realClick(view().nextButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return view().step() == 1; }, test::patience));
    settle();
    ASSERT_TRUE(test::realClick(view().backButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return view().step() == 0; }, test::patience));
    settle();
    EXPECT_FALSE(view().backButton().get_visible());
    // The page is only hidden from view, so it must also stop taking the pointer, or it could
    // catch clicks meant for the page now shown.
    EXPECT_FALSE(view().page(1).get_can_target());
    ASSERT_TRUE(test::realClick(view().nextButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return view().step() == 1; }, test::patience));
}

TEST_F(Onboarding, ChooseABrowserOpensTheImportWindowAndStaysOnTheImportPage) {
    launch();
    ASSERT_TRUE(waitForKeyboard());
    ASSERT_TRUE(test::realClick(view().nextButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return view().step() == 1; }, test::patience));
    settle();
    PillButton* choose = view().chooseBrowserButton();
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose->get_label(), "Choose a Browser…");
    ASSERT_TRUE(test::realClick(*choose, false));
    // There is no import window until it is first asked for, so the pointer is tested before its
    // visibility.
    ASSERT_TRUE(runMainLoopUntil(
        [] { return ImportWindow::shared().window() && ImportWindow::shared().window()->get_visible(); },
        test::patience));
    // Opened for the personal profile, with the first run left where it was.
    EXPECT_TRUE(ImportWindow::shared().view()->model().profile().isPersonal());
    EXPECT_EQ(view().step(), 1);
    EXPECT_TRUE(window()->get_visible());
}

TEST_F(Onboarding, ClosingTheWindowLeavesTheFirstRunUnfinished) {
    launch();
    ASSERT_TRUE(waitForKeyboard());
    ASSERT_TRUE(test::realClick(view().nextButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return view().step() == 1; }, test::patience));
    settle();
    // Found by style class, as the title bar has no accessor for it. Only a mapped button counts,
    // since a close button that isn't shown can't be clicked.
    auto* close = dynamic_cast<Gtk::Button*>(test::findWidget(*window(), [](Gtk::Widget& widget) {
        return dynamic_cast<Gtk::Button*>(&widget) && widget.get_mapped() && widget.has_css_class("close");
    }));
    ASSERT_TRUE(close);
    ASSERT_TRUE(test::realClick(*close, false));
    ASSERT_TRUE(runMainLoopUntil([&] { return !window()->get_visible(); }, test::patience));
    // Lets queued work run first, so that a flag written late would still be caught by the next
    // check.
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_FALSE(Defaults::standard().contains("onboarded"));

    // The next launch shows a new window on the welcome page.
    Gtk::Window* closed = window();
    test::endApplication(app_);
    launch();
    // Unlike after a finished first run, where the old window is kept, a new one must be made.
    ASSERT_NE(window(), closed);
    ASSERT_TRUE(waitForKeyboard());
    EXPECT_EQ(view().step(), 0);
}

TEST_F(Onboarding, EscapeClosesTheWindowAndLeavesTheFirstRunUnfinished) {
    launch();
    ASSERT_TRUE(waitForKeyboard());
    ASSERT_TRUE(test::realClick(view().nextButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return view().step() == 1; }, test::patience));
    settle();
    // Pressed on the second page, to show that progress through the pages is not stored as a
    // finished run.
    ASSERT_TRUE(test::realKey(*window(), XK_Escape, {}));
    ASSERT_TRUE(runMainLoopUntil([&] { return !window()->get_visible(); }, test::patience))
        << "Escape did not close it";
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_FALSE(Defaults::standard().contains("onboarded"));
}

// A finished first run stored in a database that can't be written (its
// journal's name taken by a folder, as a folder that can't be written or a
// full disk leave it unmade) is still read: the first run doesn't come again.
TEST_F(Onboarding, StoredDataThatCantBeWrittenIsNotAFirstRun) {
    const auto file = Paths::configDir() / "defaults.sqlite3";
    {
        // This block closes the database before its journal's name is taken, so the flag is
        // already in the main file.
        Defaults stored(file);
        ASSERT_TRUE(stored.setBool("onboarded", true));
    }
    // SQLite names its write-ahead log after the database with "-wal" added. A folder of that name
    // keeps the log from being made. It must come after the close above, as the log itself could
    // hold the name until then.
    std::filesystem::create_directory(file.string() + "-wal");
    launch();
    ASSERT_TRUE(test::runPendingWork());
    // Confirms that the folder did its work; without this the test could pass on a database that
    // was writable all along.
    EXPECT_FALSE(Defaults::standard().isWritable());
    EXPECT_EQ(window(), nullptr) << "the first-run window came again";
}

TEST(OnboardingStepsLook, CapsulesFollowTheStep) {
    struct Case {
        int step;
        double widths[3];
        double lit[3];
    };
    // Only the current step's capsule is long, 26 against 6, while those of the steps already
    // passed stay lit.
    const Case cases[] = {
        {0, {26, 6, 6}, {1, 0, 0}},
        {1, {6, 26, 6}, {1, 1, 0}},
        {2, {6, 6, 26}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(OnboardingSteps::width(i, c.step), c.widths[i]) << c.step << " " << i;
            EXPECT_EQ(OnboardingSteps::lit(i, c.step), c.lit[i]) << c.step << " " << i;
        }
    }
    // Halfway between two steps both capsules are half long.
    EXPECT_EQ(OnboardingSteps::width(0, 0.5), 16);
    // Halfway is 6 + (26 - 6) * 0.5 = 16. One shrinks as much as the other grows, so the two
    // together stay 32 long.
    EXPECT_EQ(OnboardingSteps::width(1, 0.5), 16);
}

TEST(WindowButtonsLayout, OnlyCloseIsKeptOnItsSide) {
    // The colon parts the left side from the right. Close stays on the side where it stood and
    // everything else is dropped. Where it stands on neither side, it goes to the right, so the
    // window can still be closed. Names must match whole: "closed" is not "close", so "closed:x"
    // gives ":close".
    const std::pair<const char*, const char*> cases[] = {
        {"icon:minimize,maximize,close", ":close"},
        {"close,minimize:", "close:"},
        {"close:", "close:"},
        {"menu:close", ":close"},
        {":", ":close"},
        {"", ":close"},
        {"closed:x", ":close"},
    };
    for (const auto& [layout, expected] : cases)
        EXPECT_EQ(WindowButtons::closeOnly(layout), expected) << layout;
}

}  // namespace
