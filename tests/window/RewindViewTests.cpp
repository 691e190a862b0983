#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm.h>

#include <X11/keysym.h>

#include "BrowserWindowFixture.h"
#include "core/OrvoWebView.h"
#include "core/RealInput.h"
#include "core/WindowManager.h"
#include "kit/ContextPopover.h"
#include "notch/BrowserRewindView.h"
#include "notch/RewindDotLayout.h"
#include "platform/Dates.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "window/BrowserNavButtons.h"
#include "window/BrowserTabColumn.h"
#include "window/BrowserTabRow.h"
#include "window/GroupHeader.h"
#include "window/TabContextMenu.h"

// Last: the X headers define words the others use.
#include <gdk/x11/gdkx.h>

namespace orvo::test {
namespace {

using Visit = BrowserStore::Visit;


class RewindViewTest : public BrowserWindowTest {
  protected:
    void SetUp() override { openWindow(); }

    BrowserNavButtons& nav() { return bar().navButtons(); }
    BrowserRewindView* rewind() { return nav().rewindView(); }

    // Visits "1" to "n" today, a minute apart from an hour after midnight,
    // to pages of the loopback server.
    std::vector<Visit> visitsToday(int n) {
        const auto start = Dates::startOfDay(BrowserStore::Clock::now()) + std::chrono::hours(1);
        std::vector<Visit> visits;
        for (int i = 1; i <= n; ++i)
            visits.push_back({Uuid::random(), page("v" + std::to_string(i)), "Visit " + std::to_string(i),
                              start + std::chrono::minutes(i)});
        return visits;
    }

    // Moves the pointer from elsewhere onto the back button and waits for
    // the panel.
    bool hoverBack() {
        EXPECT_TRUE(realPointerOver(*view_, 0, 100));
        // The pointer is seen elsewhere first, so the next move enters the button.
        EXPECT_TRUE(waitForFrames(*view_));
        EXPECT_TRUE(realPointerMove(nav().backButton()));
        return runMainLoopUntil([&] { return rewind() && rewind()->get_mapped() && nav().rewindOpen(); },
                                test::patience);
    }

    // The pointer over dot `index` of the shown panel, or `dy` below it.
    bool pointAtDot(int index, int dy = 0) {
        RewindDots& dots = rewind()->dots();
        const auto place = RewindDotLayout::place(index, dots.get_width());
        const int dx = static_cast<int>(place.x + RewindDotLayout::box / 2 - dots.get_width() / 2.0);
        const int y = static_cast<int>(place.y + RewindDotLayout::box / 2 - dots.get_height() / 2.0);
        return realPointerOver(dots, dx, y + dy);
    }
    bool clickDot(int index) {
        RewindDots& dots = rewind()->dots();
        const auto place = RewindDotLayout::place(index, dots.get_width());
        const int dx = static_cast<int>(place.x + RewindDotLayout::box / 2 - dots.get_width() / 2.0);
        const int dy = static_cast<int>(place.y + RewindDotLayout::box / 2 - dots.get_height() / 2.0);
        return realClickAt(dots, dx, dy);
    }

    std::vector<std::string> rowTitles() {
        std::vector<std::string> titles;
        for (std::size_t i = 0; i < rewind()->rows().size(); ++i)
            titles.push_back(rewind()->rowTitle(i));
        return titles;
    }

    InputHold hold_;
};

TEST_F(RewindViewTest, HoveringBackWithVisitsTodayOpensThePanel) {
    load("a");
    load("b");
    load("c");
    ASSERT_EQ(store().todayVisits().size(), 3u);
    ASSERT_TRUE(hoverBack());
    EXPECT_EQ(rewind()->dots().count(), 3u);
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Page c", "Page b", "Page a"}));
    const auto newest = store().todayVisits().back();
    EXPECT_EQ(rewind()->headerTime(), Dates::timeOfDay(newest.date));
    EXPECT_EQ(rewind()->rowTime(0), Dates::timeOfDay(newest.date));
    EXPECT_FALSE(rewind()->hovered().has_value());
    // 340 points wide, of which 312 inside its margins.
    int minimum = 0, natural = 0, ignored = 0;
    rewind()->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    EXPECT_EQ(natural, BrowserRewindView::width);
    EXPECT_EQ(rewind()->get_width(), BrowserRewindView::width - 2 * BrowserRewindView::margin);
}

TEST_F(RewindViewTest, WithoutVisitsTodayHoveringBackOpensNothing) {
    auto yesterday = visitsToday(2);
    for (auto& visit : yesterday)
        visit.date -= std::chrono::hours(48);
    store().visits.set(yesterday);
    EXPECT_TRUE(realPointerOver(*view_, 0, 100));
    EXPECT_TRUE(waitForFrames(*view_));
    ASSERT_TRUE(realPointerMove(nav().backButton()));
    // The button has seen the pointer come in, which is when it would open.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return (nav().backButton().get_state_flags() & Gtk::StateFlags::PRELIGHT) ==
                   Gtk::StateFlags::PRELIGHT;
        },
        test::patience))
        << "the back button never saw the pointer";
    ASSERT_TRUE(runPendingWork());
    EXPECT_FALSE(nav().rewindOpen());
    EXPECT_EQ(rewind(), nullptr);
}

// Where the column's menus close, on the bare display and under a window
// manager (which alone showed the panel opening this way, as it hands the
// keys and the pointer's crossings around differently).
class RewindMenuTest : public OnDesk<RewindViewTest> {};

// A menu closing in the tab column is no pointer coming onto Back: GTK
// picks the widget under the pointer again as the menu goes, from a place
// that can be the menu's own, and reports Back entered. After a group's or
// a tab's menu, pointed into and closed by Escape, a click on the group's
// header or on the tab finds the panel shut, wherever in the menu the
// pointer was; and the next click in the column reaches the column, not a
// row of the panel, so the tab keeps its page.
TEST_P(RewindMenuTest, AMenuClosingInTheColumnOpensNothing) {
    load("a");
    BrowserTab& tab = load("b");
    const Url shown = page("b");
    const auto group = store().newGroup(tab);
    BrowserTabColumn& column = view_->column();
    const auto header = [&]() -> Gtk::Widget* { return column.header(group.id); };
    const auto row = [&]() -> Gtk::Widget* { return column.row(tab.id()); };
    // Shown and laid out, for a click to find it where it is.
    const auto shows = [](Gtk::Widget* widget) {
        return widget && widget->get_mapped() && widget->get_width() > 0 && widget->get_height() > 0;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(header()) && shows(row()); }, test::patience));
    const auto folded = [&] { return store().groups.get().front().collapsed; };
    struct Case {
        const char* what;
        std::function<Gtk::Widget*()> menuOn;  // right-clicked
        const char* menu;                      // the menu's name on it
        std::function<Gtk::Widget*()> clicked;  // left-clicked after, twice
        bool folds;                             // a click on it folds or unfolds the group
    };
    const Case cases[] = {
        {"the group's menu, then its header", header, "group", header, true},
        {"the group's menu, then the tab", header, "group", row, false},
        {"the tab's menu, then the group's header", row, TabContextMenu::actionPrefix, header, true},
        {"the tab's menu, then the tab", row, TabContextMenu::actionPrefix, row, false},
    };
    struct Spot {
        bool moves;  // else it stays where it clicked, at the menu's corner
        int dx, dy;  // from the menu's middle
    };
    const Spot spots[] = {{false, 0, 0}, {true, 0, 0}, {true, -50, -20}, {true, -100, 0}, {true, 50, 20}};
    for (const Case& c : cases) {
        for (const Spot& spot : spots) {
            SCOPED_TRACE(testing::Message() << c.what << ", the pointer "
                                            << (spot.moves ? "moved into the menu at " : "left where it clicked ")
                                            << spot.dx << ", " << spot.dy);
            ASSERT_TRUE(runMainLoopUntil([&] { return shows(c.menuOn()) && shows(c.clicked()); }, test::patience))
                << "the column does not show what the case clicks";
            Gtk::Widget& menuOn = *c.menuOn();
            ASSERT_TRUE(realClicks(menuOn, 3, 1));
            ContextPopover* menu = nullptr;
            ASSERT_TRUE(runMainLoopUntil(
                [&] {
                    return (menu = ContextPopover::find(menuOn, c.menu)) && menu->isOpen() &&
                           menu->popover().get_mapped();
                },
                test::patience))
                << "the menu did not open";
            if (spot.moves) {
                ASSERT_TRUE(realPointerOver(menu->popover(), spot.dx, spot.dy));
            }
            ASSERT_TRUE(waitForFrames(*view_, 3));
            ASSERT_TRUE(realKey(menuOn, XK_Escape, {}));
            ASSERT_TRUE(runMainLoopUntil([&] { return !menu->isOpen(); }, test::patience)) << "Escape left it open";
            // The first click (a header's folds the group) and the next one
            // (unfolds it again), each checked: the panel opening at the
            // first would take the second. The next one lands a little to
            // the side, so that the two make no double click.
            for (const bool next : {false, true}) {
                const char* click = next ? "the next click" : "the click";
                ASSERT_TRUE(runMainLoopUntil([&] { return shows(c.clicked()); }, test::patience));
                Gtk::Widget& clicked = *c.clicked();
                const bool wasFolded = folded();
                ASSERT_TRUE(realClickAt(clicked, next ? -clicked.get_width() / 4 : 0, 0));
                // A header's click acts once no second click can make it a
                // double click.
                if (c.folds) {
                    ASSERT_TRUE(runMainLoopUntil([&] { return folded() != wasFolded; }, test::patience))
                        << click << " on the header did not fold or unfold the group"
                        << (nav().rewindOpen() ? ": the rewind panel took it" : "");
                }
                ASSERT_TRUE(waitForFrames(*view_, 3));
                ASSERT_TRUE(runPendingWork());
                EXPECT_FALSE(nav().rewindOpen()) << "the panel opened at " << click << " in the tab column";
                EXPECT_EQ(tab.url.get(), shown) << click << " loaded another page in the tab";
                if (HasFailure())
                    return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Desks, RewindMenuTest, testing::Values(Desk::bare, Desk::openbox), deskName);

// Clicks with the panel open, on the bare display and under openbox (which
// hands the pointer's presses and grabs around differently).
class RewindClickTest : public OnDesk<RewindViewTest> {};

// The pointer resting on Back opens the panel, and the user's click on
// Back, with the panel showing and the hand still, goes back at once: the
// panel belongs to Back and does not take its click for a click elsewhere.
// The panel closes at the click and stays closed.
TEST_P(RewindClickTest, OneClickOnBackGoesBackWithThePanelOpen) {
    load("a");
    load("b");
    BrowserTab& tab = load("c");
    ASSERT_TRUE(hoverBack()) << "resting on Back did not open the panel";
    ASSERT_TRUE(realClickInPlace(nav().backButton()));
    EXPECT_TRUE(finished(tab, page("b"))) << "one click on Back did not go back";
    EXPECT_TRUE(runMainLoopUntil([&] { return !nav().rewindOpen(); }, test::patience)) << "the panel stayed open";
    // Closed it stays, with the pointer still on Back.
    ASSERT_TRUE(waitForFrames(*view_, 3));
    ASSERT_TRUE(runPendingWork());
    EXPECT_FALSE(nav().rewindOpen()) << "the panel opened again by itself";
    // The next click goes back again.
    ASSERT_TRUE(realClickInPlace(nav().backButton()));
    EXPECT_TRUE(finished(tab, page("a"))) << "the next click on Back did not go back";
}

// A click elsewhere, in the page or on the top bar, closes the panel and
// goes nowhere; so does a press on Back that the hand takes off Back before
// letting go, as with any button. The tab then stands where it stood: one
// step back from there is the page before it.
TEST_P(RewindClickTest, AClickElsewhereClosesThePanelWithoutGoingBack) {
    load("a");
    load("b");
    struct Case {
        const char* what;
        std::function<bool(BrowserTab&)> act;
    };
    const Case cases[] = {
        {"a click in the page", [](BrowserTab& tab) { return realClick(tab.webView().widget(), false); }},
        {"a click on the top bar", [&](BrowserTab&) { return realClick(bar(), false); }},
        {"a press on Back let go on the top bar",
         [&](BrowserTab&) {
             Gtk::Widget& back = nav().backButton();
             double x = 0, y = 0;
             // To the middle of the bar, well off Back.
             return back.translate_coordinates(bar(), back.get_width() / 2.0, 0, x, y) &&
                    realDrag(back, static_cast<int>(bar().get_width() / 2.0 - x), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BrowserTab& tab = load("c");
        ASSERT_TRUE(hoverBack()) << "resting on Back did not open the panel";
        ASSERT_TRUE(c.act(tab));
        EXPECT_TRUE(runMainLoopUntil([&] { return !nav().rewindOpen(); }, test::patience))
            << "it did not close the panel";
        ASSERT_TRUE(waitForFrames(*view_, 3));
        ASSERT_TRUE(runPendingWork());
        EXPECT_FALSE(nav().rewindOpen()) << "the panel opened again by itself";
        EXPECT_EQ(tab.url.get(), page("c")) << "it went to another page";
        tab.goBack();
        EXPECT_TRUE(finished(tab, page("b"))) << "it went back as well";
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Desks, RewindClickTest, testing::Values(Desk::bare, Desk::openbox), deskName);

TEST_F(RewindViewTest, ClickingARowLoadsItsVisitAndDismissesThePanel) {
    BrowserTab& tab = load("a");
    load("b");
    ASSERT_TRUE(hoverBack());
    ASSERT_EQ(rowTitles(), (std::vector<std::string>{"Page b", "Page a"}));
    ASSERT_TRUE(realClick(*rewind()->rows()[1], false));
    EXPECT_TRUE(runMainLoopUntil([&] { return !nav().rewindOpen(); }, test::patience));
    EXPECT_TRUE(finished(tab, page("a")));
    EXPECT_EQ(store().active().get(), &tab) << "in the active tab";
    EXPECT_EQ(store().tabs.get().size(), 1u);
}

TEST_F(RewindViewTest, ClickingADotLoadsItsVisitAndDismissesThePanel) {
    BrowserTab& tab = load("a");
    load("b");
    load("c");
    ASSERT_TRUE(hoverBack());
    ASSERT_TRUE(clickDot(0));
    EXPECT_TRUE(runMainLoopUntil([&] { return !nav().rewindOpen(); }, test::patience));
    EXPECT_TRUE(finished(tab, page("a")));
    EXPECT_EQ(store().tabs.get().size(), 1u);
}

TEST_F(RewindViewTest, FortyOneVisitsShowTheLastFortyAsDotsAndTheFiveNewestAsRows) {
    load("a");
    const auto visits = visitsToday(41);
    store().visits.set(visits);
    ASSERT_TRUE(hoverBack());
    const auto& shown = rewind()->shownVisits();
    ASSERT_EQ(shown.size(), 40u);
    EXPECT_EQ(shown.front().title, "Visit 2") << "visit 1 has no dot";
    EXPECT_EQ(rewind()->dots().count(), 40u);
    EXPECT_EQ(rowTitles(),
              (std::vector<std::string>{"Visit 41", "Visit 40", "Visit 39", "Visit 38", "Visit 37"}));
    EXPECT_EQ(rewind()->headerTime(), Dates::timeOfDay(visits.back().date));

    // The dots wrap inside the panel: two lines within its margins (the
    // panel's inner width), the newest dot among them.
    RewindDots& dots = rewind()->dots();
    EXPECT_EQ(dots.get_width(), rewind()->get_width());
    EXPECT_EQ(dots.get_height(), 24);
    double x = 0, y = 0;
    ASSERT_TRUE(dots.translate_coordinates(*rewind(), 0, 0, x, y));
    EXPECT_EQ(x, 0);
    const auto newest = RewindDotLayout::place(39, dots.get_width());
    EXPECT_LE(x + newest.x + RewindDotLayout::box, rewind()->get_width());
    EXPECT_EQ(newest.y, 14) << "on the second line";
}

TEST_F(RewindViewTest, HoveringADotLightsItsRowAndSetsTheHeaderTime) {
    load("a");
    const auto visits = visitsToday(41);
    store().visits.set(visits);
    ASSERT_TRUE(hoverBack());

    // Visit 38 is the 37th dot and the fourth row.
    ASSERT_TRUE(pointAtDot(36));
    ASSERT_TRUE(runMainLoopUntil([&] { return rewind()->hovered() == visits[37]; }, test::patience));
    EXPECT_EQ(rewind()->headerTime(), Dates::timeOfDay(visits[37].date));
    for (std::size_t row = 0; row < 5; ++row)
        EXPECT_EQ(rewind()->rowLit(row), row == 3) << row;
    EXPECT_TRUE(runMainLoopUntil([&] { return rewind()->dots().diameter(36) == 10.0; }, test::patience));

    // Straight on to the oldest shown dot: an older visit lights no row.
    ASSERT_TRUE(pointAtDot(0));
    ASSERT_TRUE(runMainLoopUntil([&] { return rewind()->hovered() == visits[1]; }, test::patience));
    EXPECT_EQ(rewind()->headerTime(), Dates::timeOfDay(visits[1].date));
    for (std::size_t row = 0; row < 5; ++row)
        EXPECT_FALSE(rewind()->rowLit(row)) << row;
    EXPECT_TRUE(runMainLoopUntil([&] { return rewind()->dots().diameter(36) == 6.0; }, test::patience));

    // Into the gap between the lines: the highlight goes, the header shows
    // the newest visit again and the dot shrinks back.
    ASSERT_TRUE(pointAtDot(0, 7));
    ASSERT_TRUE(runMainLoopUntil([&] { return !rewind()->hovered().has_value(); }, test::patience));
    EXPECT_EQ(rewind()->headerTime(), Dates::timeOfDay(visits.back().date));
    EXPECT_TRUE(runMainLoopUntil([&] { return rewind()->dots().diameter(0) == 6.0; }, test::patience));
}

TEST_F(RewindViewTest, TheOpenPanelFollowsTheStoresVisits) {
    load("a");
    auto visits = visitsToday(40);
    store().visits.set(visits);
    ASSERT_TRUE(hoverBack());
    ASSERT_EQ(rewind()->shownVisits().front().title, "Visit 1");
    auto more = visitsToday(41);
    store().visits.set(more);
    EXPECT_EQ(rewind()->dots().count(), 40u);
    EXPECT_EQ(rewind()->shownVisits().front().title, "Visit 2");
    EXPECT_EQ(rewind()->shownVisits().back(), more.back());
    EXPECT_EQ(rowTitles().front(), "Visit 41");
}

// A page title is text, never markup.
TEST_F(RewindViewTest, TitlesAreShownAsPlainText) {
    load("a");
    auto visits = visitsToday(1);
    visits[0].title = "<b>Fish & Chips</b>";
    store().visits.set(visits);
    ASSERT_TRUE(hoverBack());
    EXPECT_EQ(rewind()->rowTitle(0), "<b>Fish & Chips</b>");
    EXPECT_EQ(rewind()->dots().tooltip(0), "<b>Fish & Chips</b>");
}

// The GTK tooltip shown for something in `window`, if any.
bool tooltipShown(Gtk::Window& window) {
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(window.gobj())); child;
         child = gtk_widget_get_next_sibling(child))
        if (std::string(G_OBJECT_TYPE_NAME(child)) == "GtkTooltipWindow" && gtk_widget_get_mapped(child))
            return true;
    return false;
}

// At the default window size, away from the screen's own edge, the back
// button stands near the window's left edge: the panel opens inside the
// window all the same, and the button's help stays away while it shows,
// where it would cover the panel's header.
TEST_F(RewindViewTest, AtTheDefaultSizeThePanelStaysInsideTheWindowAndTheBackButtonKeepsItsHelp) {
    openWindow(false, 1280, 820);
    // Somewhere the screen would let a panel run past the window.
    GtkNative* native = GTK_NATIVE(window_->gobj());
    Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(window_->gobj())));
    XMoveWindow(display, gdk_x11_surface_get_xid(gtk_native_get_surface(native)), 300, 60);
    XSync(display, False);
    // The move's notice is in the display's queue: handled with the loop's
    // ready work.
    ASSERT_TRUE(runPendingWork());
    ASSERT_TRUE(waitForFrames(*window_)) << "the window drew no frames";
    store().visits.set(visitsToday(3));
    ASSERT_TRUE(hoverBack());
    GtkWidget* popover = gtk_widget_get_ancestor(GTK_WIDGET(rewind()->gobj()), GTK_TYPE_POPOVER);
    ASSERT_NE(popover, nullptr);
    // The panel's left edge and the window's, in the window's surface.
    double windowX = 0, windowY = 0, shadowX = 0, shadowY = 0;
    gtk_native_get_surface_transform(native, &windowX, &windowY);
    gtk_native_get_surface_transform(GTK_NATIVE(popover), &shadowX, &shadowY);
    const graphene_point_t origin = GRAPHENE_POINT_INIT(0.f, 0.f);
    graphene_point_t inPopover;
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(rewind()->gobj()), popover, &origin, &inPopover));
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popover));
    const double left = gdk_popup_get_position_x(GDK_POPUP(surface)) + shadowX + inPopover.x;
    EXPECT_GE(left, windowX) << "the panel runs past the window's left edge";
    const double right = left + rewind()->get_width();
    EXPECT_LE(right, windowX + window_->get_width());

    EXPECT_FALSE(runMainLoopUntil([&] { return tooltipShown(*window_); }, 2s))
        << "the back button's help covers the panel";
    gtk_popover_popdown(GTK_POPOVER(popover));
    ASSERT_TRUE(runMainLoopUntil([&] { return !nav().rewindOpen(); }, test::patience));
    EXPECT_TRUE(nav().backButton().get_has_tooltip()) << "the help is back once the panel has gone";
    EXPECT_EQ(std::string(nav().backButton().get_tooltip_text()), "Back (Ctrl+[) \u2014 hover to rewind");
}

}  // namespace
}  // namespace orvo::test
