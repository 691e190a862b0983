/*
 * Drives a real GTK window and checks that the tab column mirrors the tab store: pinned tiles,
 * group headers, indented rows, captions and the buttons around them. A typical test opens a
 * window, builds tabs from a short layout string, changes the store or clicks with simulated
 * input, then lets the main loop settle. It then compares a one-line text outline, widget pointers
 * or measured positions with what the store calls for. Later parts cover a window restored with
 * many saved tabs, whose rows are made in two stages, and the scrolling that brings a newly
 * selected row into view.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "TabColumnFixture.h"
#include "core/Desk.h"
#include "core/Prefs.h"
#include "core/RealInput.h"
#include "kit/ContextPopover.h"
#include "platform/Defaults.h"
#include "support/Limits.h"
#include "support/LogWatch.h"
#include "window/TabContextMenu.h"

using namespace orvo;
using namespace orvo::test;

namespace {

// Every warning or critical that GTK logs while the column is built, shown,
// changed or taken down fails the running test.
const auto* const logWatch = test::watchLog({"Gtk", "Gdk"});

// The layout string lists tabs in order: "^" pins the tab it precedes, "Work:" puts the following
// tabs in that group, "Play-:" does so with the group collapsed, and "|" ends the group. The
// outline string names the parts from top to bottom, with ">" before an indented row, braces
// around a group header and "/" between lines of the pinned grid.
struct LayoutCase {
    const char* title;
    const char* layout;
    bool narrow;
    bool isPrivate;
    const char* outline;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase. Without it a failing case would be printed as raw bytes instead of its title.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.title;
}

// Titles become part of the test names, so they must be unique and hold only letters, digits and
// underscores. As an example of a pair, "Work: a | Play-: b c | d" gives both headers but no rows
// for b and c, because Play is collapsed, and d follows the UNGROUPED caption. Five pinned tabs
// take two lines when wide, four and one, and five lines when narrow.
const LayoutCase layoutCases[] = {
    {"TabsWithoutGroupsOrPins", "a b", false, false, "new | TODAY | a | b | switcher | toggle"},
    {"FivePinnedWide", "^a ^b ^c ^d ^e f", false, false,
     "new | pinned[a b c d / e] | TODAY | f | switcher | toggle"},
    {"FivePinnedNarrow", "^a ^b ^c ^d ^e f", true, false,
     "new | pinned[a / b / c / d / e] | f | switcher | toggle"},
    {"EveryTabGrouped", "Work: a b", false, false, "new | TODAY | {Work} | >a | >b | switcher | toggle"},
    {"GroupedAndUngrouped", "Work: a b | c", false, false,
     "new | TODAY | {Work} | >a | >b | UNGROUPED | c | switcher | toggle"},
    {"CollapsedGroupShowsItsHeaderOnly", "Work: a | Play-: b c | d", false, false,
     "new | TODAY | {Work} | >a | {Play} | UNGROUPED | d | switcher | toggle"},
    {"NarrowHasNoCaptionsOrIndent", "Work: a | d", true, false, "new | {Work} | a | d | switcher | toggle"},
    {"PinnedTabOfAGroupIsATileOnly", "Work: a ^p | d", false, false,
     "new | pinned[p] | TODAY | {Work} | >a | UNGROUPED | d | switcher | toggle"},
    {"PrivateWindowHasNoSwitcher", "Work: a | d", false, true,
     "new | TODAY | {Work} | >a | UNGROUPED | d | toggle"},
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ColumnLayout : public TabColumnTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(ColumnLayout, ShowsThePartsTheStoreCallsFor) {
    const auto& c = GetParam();
    openWindow(c.isPrivate);
    // Set for wide cases too, since a new window takes its starting value from the stored
    // "narrowTabs" setting. Setting it before the build means the tabs arrive in a column that
    // already has its final form.
    view().state().narrow.set(c.narrow);
    build(c.layout);
    EXPECT_EQ(outline(), c.outline);
}

// The last argument names the instances by title, as in
// Cases/ColumnLayout.ShowsThePartsTheStoreCallsFor/FivePinnedWide, where GoogleTest would
// otherwise number them.
INSTANTIATE_TEST_SUITE_P(Cases,
                         ColumnLayout,
                         testing::ValuesIn(layoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.title; });

// Five pinned tabs are used so that one stands alone on the second line: it must keep the width of
// a quarter column and not stretch across the grid.
TEST_F(TabColumnTest, FourPinnedColumnsShareTheWidthEqually) {
    openWindow();
    build("^a ^b ^c ^d ^e f");
    auto& grid = column().pinnedGrid();
    std::vector<int> widths;
    for (auto* t : grid.tiles())
        widths.push_back(t->get_width());
    // Must be fatal, because the checks below read the first element.
    ASSERT_EQ(widths.size(), 5u);
    // Widths are whole pixels, so a remainder can make tiles differ by one. In a grid 221 wide,
    // 203 is left after the gaps, or 50.75 a column; with a first tile of 50 the sum below gives
    // 218, three short and within its tolerance of 4.
    EXPECT_TRUE(
        std::all_of(widths.begin(), widths.end(), [&](int w) { return std::abs(w - widths[0]) <= 1; }));
    // Four columns and three gaps of 6 fill the grid.
    EXPECT_NEAR(4 * widths[0] + 3 * 6, grid.get_width(), 4);
    EXPECT_GE(grid.tiles()[0]->get_height(), 40);
}

// The captions and the pinned grid depend on the tabs present: the UNGROUPED caption needs a group
// and a tab outside it, and the grid needs a pinned tab. One tab, c, is moved through these states
// and must end where it began.
TEST_F(TabColumnTest, PinsAndUngroupedTabsBringTheirPartsBackAndTakeThemAway) {
    openWindow();
    build("Work: a b");
    EXPECT_EQ(outline(), "new | TODAY | {Work} | >a | >b | switcher | toggle");

    auto c = open("c");
    settle();
    EXPECT_EQ(outline(), "new | TODAY | {Work} | >a | >b | UNGROUPED | c | switcher | toggle");

    // c is the single ungrouped tab, so pinning it must remove its row and the UNGROUPED caption
    // together.
    store().togglePin(*c);
    settle();
    EXPECT_EQ(outline(), "new | pinned[c] | TODAY | {Work} | >a | >b | switcher | toggle");

    store().togglePin(*c);
    settle();
    EXPECT_EQ(outline(), "new | TODAY | {Work} | >a | >b | UNGROUPED | c | switcher | toggle");
}

TEST_F(TabColumnTest, CollapsingAndExpandingAGroupHidesAndShowsItsRowsIndented) {
    openWindow();
    build("Work: a b | c");
    store().toggleCollapsed(*group("Work"));
    settle();
    EXPECT_EQ(outline(), "new | TODAY | {Work} | UNGROUPED | c | switcher | toggle");
    store().toggleCollapsed(*group("Work"));
    settle();
    EXPECT_EQ(outline(), "new | TODAY | {Work} | >a | >b | UNGROUPED | c | switcher | toggle");
    // The indent is real: the grouped row starts 10 points right of the
    // ungrouped one.
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), grouped, lone;
    // Each row's own top left corner is converted to the column's coordinates, so whatever offset
    // the two rows share cancels in the subtraction. A false result means there is no transform
    // between the widgets, and the point would then say nothing about the layout.
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(row("a")->gobj()), column().gobj(), &origin, &grouped));
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(row("c")->gobj()), column().gobj(), &origin, &lone));
    EXPECT_FLOAT_EQ(grouped.x - lone.x, 10);
}

// Compares widget addresses before and after each change, so a column that rebuilt its views would
// fail even with a correct outline. Tabs that stay in the list keep their row, also when they
// enter a group, while a pinned tab gives up its row for a tile.
TEST_F(TabColumnTest, RowsTilesAndHeadersKeepTheirIdentityWhenTabsMove) {
    openWindow();
    build("a b c d");
    // These pointers are compared but never dereferenced, so an entry whose row has gone, as b's
    // has after pinning, does no harm.
    std::map<std::string, BrowserTabRow*> before;
    for (const char* n : {"a", "b", "c", "d"})
        before[n] = row(n);

    store().togglePin(*tab("b"));
    settle();
    EXPECT_EQ(row("a"), before["a"]);
    EXPECT_EQ(row("c"), before["c"]);
    EXPECT_EQ(row("d"), before["d"]);
    EXPECT_EQ(row("b"), nullptr);
    BrowserPinnedTile* tileB = column().tile(tab("b")->id());
    ASSERT_NE(tileB, nullptr);

    // The new group starts with c in it, and the store picks its name, which is why the outlines
    // below splice in work.name.
    const auto work = store().newGroup(*tab("c"));
    // This writes the tab's field directly instead of going through a store operation such as
    // moveToGroup, so changedGroups() has to follow to have the change taken up.
    tab("d")->groupID.set(work.id);
    store().changedGroups();
    settle();
    EXPECT_EQ(outline(),
              "new | pinned[b] | TODAY | {" + work.name + "} | >c | >d | UNGROUPED | a | switcher | toggle");
    EXPECT_EQ(row("c"), before["c"]);
    EXPECT_EQ(row("d"), before["d"]);
    EXPECT_EQ(row("a"), before["a"]);
    GroupHeader* header = column().header(work.id);

    // Another pinned tab and a collapse leave the others in place.
    store().togglePin(*tab("a"));
    // The group is collapsed and expanded with no settling in between, so it ends open: the
    // outline below shows c and d again, and their rows must be the same widgets as before.
    store().toggleCollapsed(store().groups.get().front());
    store().toggleCollapsed(store().groups.get().front());
    settle();
    EXPECT_EQ(column().tile(tab("b")->id()), tileB);
    EXPECT_EQ(column().header(work.id), header);
    EXPECT_EQ(row("c"), before["c"]);
    EXPECT_EQ(row("d"), before["d"]);
    EXPECT_EQ(outline(), "new | pinned[b a] | TODAY | {" + work.name + "} | >c | >d | switcher | toggle");
}

TEST_F(TabColumnTest, ClickingAGroupHeaderCollapsesTheGroupInTheColumn) {
    openWindow();
    build("Work: a b | c");
    GroupHeader* header = column().header(group("Work")->id);
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->narrow());
    ASSERT_TRUE(realClick(*header, false));
    // The click is delivered through the main loop, so the result is polled for, up to the time
    // limit, and not read straight after the click.
    ASSERT_TRUE(runMainLoopUntil([&] { return group("Work")->collapsed; }, test::patience));
    settle();
    EXPECT_EQ(outline(), "new | TODAY | {Work} | UNGROUPED | c | switcher | toggle");
    // Narrowing the column narrows its headers.
    view().state().narrow.set(true);
    // Nothing runs the main loop after the change above, so the header must follow within the call
    // that sets the value.
    EXPECT_TRUE(header->narrow());
}

TEST_F(TabColumnTest, SecondaryClickOnARowOrTileOpensThatTabsMenu) {
    openWindow();
    build("^p a b");
    settle();
    BrowserPinnedTile* tile = column().tile(tab("p")->id());
    // The casts give the braced list a single element type. The tile pointer was taken before the
    // loop, so closing b in the first pass must leave p's tile alive for the second.
    for (Gtk::Widget* target : {static_cast<Gtk::Widget*>(row("b")), static_cast<Gtk::Widget*>(tile)}) {
        ContextPopover* menu = ContextPopover::find(*target, TabContextMenu::actionPrefix);
        ASSERT_NE(menu, nullptr);
        // 3 is GDK's number for the secondary button.
        ASSERT_TRUE(realClicks(*target, 3, 1));
        ASSERT_TRUE(runMainLoopUntil([&] { return menu->isOpen(); }, test::patience));
        // The menu is the clicked tab's: closing from it closes that tab.
        const auto before = store().tabs.get().size();
        // Runs the menu's own action without clicking its item. The count goes from three tabs to
        // two for the row, then to one for the tile.
        menu->actions()->activate_action("close");
        ASSERT_TRUE(
            runMainLoopUntil([&] { return store().tabs.get().size() == before - 1; }, test::patience));
        settle();
    }
    // The counts in the loop cannot tell which tab went; that a is the one left shows that each
    // menu closed its own tab.
    EXPECT_EQ(store().tabs.get().size(), 1u);
    EXPECT_EQ(name(*store().tabs.get()[0]), "a");
}

// The selection moves from a row to a tile, so a row must lose the active look as well as a tile
// gain it.
TEST_F(TabColumnTest, OnlyTheSelectedTabsRowAndTileLookActive) {
    openWindow();
    build("^p a b");
    store().select(*tab("b"));
    settle();
    EXPECT_FALSE(column().tile(tab("p")->id())->active());
    EXPECT_FALSE(row("a")->active());
    EXPECT_TRUE(row("b")->active());
    store().select(*tab("p"));
    settle();
    EXPECT_TRUE(column().tile(tab("p")->id())->active());
    EXPECT_FALSE(row("b")->active());
}

// After each of a run of operations the column shows the store's order: its
// tiles the pinned tabs, then every group's header and rows, then the
// ungrouped rows, and exactly the selected tab's view looks selected.
TEST_F(TabColumnTest, ViewsFollowTheStoresOrderThroughARunOfOperations) {
    openWindow();
    // Ungrouped tabs stand both before and after the group here, so the column's order differs
    // from the order of opening: the list should read {Work} c d first and then a b e f.
    build("a b Work: c d | e f");
    // A tab by its page's name, "+" on the new-tab page, with "*" after the
    // selected one.
    const auto label = [&](const BrowserTab& t, const BrowserStore& s) {
        return name(t) + (s.activeID.get() == t.id() ? "*" : "");
    };
    // The store's order, as the column should show it.
    const auto expected = [&] {
        // Builds its text in exactly the format of the lambda below, since the two are compared as
        // strings; a change of separator in one needs the same change in the other. Tabs of a
        // collapsed group would be listed like others, which does not matter here as no step
        // collapses one.
        std::string line = "tiles:";
        for (const auto& t : store().pinned())
            line += " " + label(*t, store());
        line += " | list:";
        for (const auto& g : store().groups.get()) {
            line += " {" + g.name + "}";
            for (const auto& t : store().tabsIn(g))
                line += " " + label(*t, store());
        }
        for (const auto& t : store().ungrouped())
            line += " " + label(*t, store());
        return line;
    };
    // What the column shows; a view marked selected carries the "*" whether
    // or not its tab is the selected one.
    const auto shown = [&] {
        std::string line = "tiles:";
        for (auto* t : column().pinnedGrid().tiles())
            line += " " + name(*t->tab()) + (t->active() ? "*" : "");
        line += " | list:";
        // Walks the real child widgets in their order in the list, so a misplaced row shows up. A
        // child that is neither header nor row is passed over.
        for (auto* child = column().list().get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* header = dynamic_cast<GroupHeader*>(child))
                line += " {" + header->group().name + "}";
            else if (auto* r = dynamic_cast<BrowserTabRow*>(child))
                line += " " + name(*r->tab()) + (r->active() ? "*" : "");
        }
        return line;
    };
    const auto work = [&] { return group("Work")->id; };
    // The steps share one window and build on each other, so their order matters: "close the
    // selected tab" closes the one opened just before it, and "close the selected e" relies on the
    // selection made in the step above it. Both closings leave the store to choose the next
    // selected tab.
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"open a tab selected", [&] { store().newTab(std::nullopt, true); }},
        {"close the selected tab", [&] { store().close(*store().active()); }},
        {"pin c", [&] { store().togglePin(*tab("c")); }},
        {"pin a", [&] { store().togglePin(*tab("a")); }},
        {"select e", [&] { store().select(*tab("e")); }},
        {"select the pinned a", [&] { store().select(*tab("a")); }},
        {"unpin c", [&] { store().togglePin(*tab("c")); }},
        {"move e into Work", [&] { store().moveToGroup(*tab("e"), work()); }},
        {"select e", [&] { store().select(*tab("e")); }},
        {"close the selected e", [&] { store().close(*tab("e")); }},
        {"take d out of Work", [&] { store().removeFromGroup(*tab("d")); }},
        {"unpin a", [&] { store().togglePin(*tab("a")); }},
        {"open a tab in the background", [&] { store().newTab(std::nullopt, false); }},
    };
    // Checks the starting state first, so a fault in the build is not blamed on the first step.
    EXPECT_EQ(shown(), expected());
    for (const auto& [what, step] : steps) {
        step();
        // The views follow at once, before any frame.
        const std::string now = shown();
        EXPECT_EQ(now, expected()) << what;
        // Comparing the strings alone would pass if both sides marked no tab at all; counting the
        // stars demands one selected view.
        EXPECT_EQ(std::count(now.begin(), now.end(), '*'), 1) << what;
    }
    // Work left for a later frame must not disturb the order that already held right after each
    // step.
    settle();
    EXPECT_EQ(shown(), expected());
}

// Each click is waited out by its tab count, first three and then four, so the second click meets
// a settled column. The new tabs are told from a and b by isNewTab(), and the selection must be on
// the later one.
TEST_F(TabColumnTest, NewTabButtonClickedTwiceAddsTwoTabsAtTheEndAndSelectsTheSecond) {
    openWindow();
    build("a b");
    ASSERT_TRUE(realClick(column().newTabButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().tabs.get().size() == 3; }, test::patience));
    settle();
    ASSERT_TRUE(realClick(column().newTabButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().tabs.get().size() == 4; }, test::patience));
    const auto& tabs = store().tabs.get();
    EXPECT_EQ(name(*tabs[0]), "a");
    EXPECT_EQ(name(*tabs[1]), "b");
    EXPECT_TRUE(tabs[2]->isNewTab());
    EXPECT_TRUE(tabs[3]->isNewTab());
    EXPECT_EQ(store().activeID.get(), tabs[3]->id());
    EXPECT_FALSE(view().state().commandOpen.get());
}

TEST_F(TabColumnTest, NarrowToggleNarrowsThisWindowOnlyAndWritesNoSetting) {
    // A value left in the settings would make the window start narrow, and the check below that
    // the toggle writes nothing needs the key to be absent.
    Defaults::standard().remove("narrowTabs");
    openWindow();
    build("a");
    // A second view over its own store, but with the same profile, stands in for another open
    // window. The store is declared before the window so that it is destroyed after it: the view
    // inside the window refers to the store.
    auto otherStore = std::make_unique<BrowserStore>(false, profile_);
    Gtk::Window otherWindow;
    auto* other = Gtk::make_managed<BrowserView>(
        *otherStore, [] {}, [](const Profile&) {});
    otherWindow.set_child(*other);
    otherWindow.present();

    // The tooltip tells what the next click will do, so it changes with each toggle.
    EXPECT_EQ(column().narrowToggle().get_tooltip_text(), "Show icons only");
    ASSERT_TRUE(realClick(column().narrowToggle(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return view().state().narrow.get(); }, test::patience));
    EXPECT_FALSE(other->state().narrow.get());
    EXPECT_FALSE(Defaults::standard().contains("narrowTabs"));
    EXPECT_EQ(column().narrowToggle().get_tooltip_text(), "Show tab titles");
    // The window springs the column to 52 points and the column fits it.
    ASSERT_TRUE(runMainLoopUntil([&] { return column().get_width() == BrowserView::narrowColumnWidth; },
                                 test::patience));
    // Having the right width is not enough: the title and the close button must be gone as well,
    // leaving the icon.
    EXPECT_FALSE(shown(row("a")->titleLabel()));
    EXPECT_FALSE(shown(row("a")->closeButton()));

    // The second click goes the whole way back, so the width and the title must both return.
    ASSERT_TRUE(realClick(column().narrowToggle(), false));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return column().get_width() == BrowserView::columnWidth; }, test::patience));
    EXPECT_TRUE(shown(row("a")->titleLabel()));
    otherWindow.destroy();
}

TEST_F(TabColumnTest, NewWindowStartsFromTheStoredNarrowSetting) {
    // Has to be stored before the window opens, because the view takes its starting state from it.
    // It is removed at the end so that later tests start wide; the checks between are non-fatal,
    // so the removal runs even when they fail.
    Defaults::standard().setBool("narrowTabs", true);
    openWindow();
    EXPECT_TRUE(view().state().narrow.get());
    EXPECT_FALSE(shown(column().todayCaption()));
    Defaults::standard().remove("narrowTabs");
}

// Colour channels are on a scale of 0 to 255, opacities from 0 to 1.
struct CaptionColourCase {
    bool isPrivate;
    Color caption;
    double captionOpacity;
    Color toggle;
    double toggleOpacity;
};

TEST_F(TabColumnTest, CaptionsAndToggleTakeTheWindowsColours) {
    const Color white{255, 255, 255};
    const CaptionColourCase cases[] = {
        {false, Desk::muted, 1.0, Desk::muted, 1.0},
        {true, white, 0.5, white, 0.6},
    };
    for (const auto& c : cases) {
        // Adds the kind of window to any failure message, since both passes run the same checks.
        SCOPED_TRACE(c.isPrivate ? "private" : "normal");
        openWindow(c.isPrivate);
        // A group together with a tab outside it is the mix in which both captions appear.
        build("Work: a | b");
        auto colour = [](Gtk::Widget& w) { return w.get_style_context()->get_color(); };
        for (Gtk::Widget* caption : {static_cast<Gtk::Widget*>(&column().todayCaption()),
                                     static_cast<Gtk::Widget*>(&column().ungroupedCaption())}) {
            const Gdk::RGBA shownColour = colour(*caption);
            // Gdk::RGBA holds channels from 0 to 1, so they are scaled up before the comparison,
            // with 1 allowed for rounding.
            EXPECT_NEAR(shownColour.get_red() * 255, c.caption.red, 1);
            EXPECT_NEAR(shownColour.get_green() * 255, c.caption.green, 1);
            EXPECT_NEAR(shownColour.get_blue() * 255, c.caption.blue, 1);
            EXPECT_NEAR(shownColour.get_alpha(), c.captionOpacity, 0.01);
        }
        const Gdk::RGBA toggle = colour(column().narrowToggle());
        EXPECT_NEAR(toggle.get_red() * 255, c.toggle.red, 1);
        EXPECT_NEAR(toggle.get_alpha(), c.toggleOpacity, 0.01);
    }
}

}  // namespace

// A window restored on many tabs makes, before its first frame, only rows
// that can show: none for a collapsed group, and no more than fill a
// screen. Every tab has its row, in the store's order, soon after the
// window has shown, including through tabs closed and opened meanwhile.
TEST_F(TabColumnTest, AWindowOfManySavedTabsMakesItsShownRowsFirstAndTheRestAfterItsFirstFrame) {
    // The grouped tabs come first, so indices 0 to 9 belong to the collapsed group, index 10 is
    // the first tab whose row can show, and index 159 is the last.
    constexpr int grouped = 10, ungrouped = 150;
    const Uuid group = Uuid::random();
    const std::string groups =
        "[{\"id\":\"" + group.string() + "\",\"name\":\"Old\",\"color\":0,\"collapsed\":true}]";
    // Writes the saved session as a JSON array, with a comma before every entry but the first. The
    // first ten entries carry the group's id; the others have no "group" key.
    std::string session = "[";
    for (int i = 0; i < grouped + ungrouped; ++i) {
        session += std::string(i ? "," : "") + "{\"url\":\"" + server_.url("/saved" + std::to_string(i)) +
                   "\",\"pinned\":false" + (i < grouped ? ",\"group\":\"" + group.string() + "\"" : "") + "}";
    }
    session += "]";
    // Both values must be in the settings before the store is made below, since it restores its
    // tabs from them.
    Defaults::standard().setData(profile_.defaultsKey("browserGroups"), Bytes(groups.begin(), groups.end()));
    Defaults::standard().setData(profile_.defaultsKey("browserSession"), Bytes(session.begin(), session.end()));

    // The window is put together by hand and presented much later, so the checks in between see
    // the column as it is before its first frame.
    store_ = std::make_unique<BrowserStore>(false, profile_);
    window_ = std::make_unique<Gtk::Window>();
    view_ = Gtk::make_managed<BrowserView>(
        *store_, [] {}, [](const Profile&) {});
    window_->set_child(*view_);
    window_->set_default_size(1000, 700);
    // This is a copy of the list, so after the last tab is closed in the store tabs.back() still
    // names it for the check near the end.
    const auto tabs = store().tabs.get();
    ASSERT_EQ(tabs.size(), static_cast<std::size_t>(grouped + ungrouped));

    const auto rowCount = [&] {
        return std::count_if(tabs.begin(), tabs.end(), [&](const auto& t) { return column().row(t->id()); });
    };
    EXPECT_TRUE(column().rowsPending());
    EXPECT_NE(column().header(group), nullptr);
    EXPECT_EQ(column().row(tabs[0]->id()), nullptr) << "a collapsed group's row is made before the first frame";
    EXPECT_NE(column().row(tabs[grouped]->id()), nullptr) << "the first shown row is missing";
    EXPECT_EQ(column().row(tabs.back()->id()), nullptr);
    // The bounds are loose because the number of rows that fill a screen depends on their height:
    // more than a handful, yet well short of the 150 that could show.
    const long early = rowCount();
    EXPECT_GT(early, 5);
    EXPECT_LT(early, 100);

    // Changes while rows wait: a tab without its row yet goes, one comes.
    store().close(*tabs.back());
    // The new tab makes up for the closed one, so the store holds 160 tabs again and 150 of them
    // are ungrouped.
    const auto added = store().newTab(std::nullopt, false);

    window_->present();
    settle();
    ASSERT_TRUE(runMainLoopUntil([&] { return !column().rowsPending(); }, test::patience));

    // A trailing "-" marks a row that exists but is hidden. The expected list has 161 entries: the
    // header, ten hidden rows of the collapsed group and 150 visible rows, the added tab's among
    // them.
    std::vector<std::string> expected, shown;
    expected.push_back("{Old}");
    // The local group id hides the fixture's helper of the same name, hence "this->".
    for (const auto& t : store().tabsIn(*this->group("Old")))
        expected.push_back(name(*t) + "-");
    for (const auto& t : store().ungrouped())
        expected.push_back(name(*t));
    for (auto* child = column().list().get_first_child(); child; child = child->get_next_sibling()) {
        if (dynamic_cast<GroupHeader*>(child))
            shown.push_back("{Old}");
        else if (auto* r = dynamic_cast<BrowserTabRow*>(child))
            shown.push_back(name(*r->tab()) + (r->get_visible() ? "" : "-"));
    }
    EXPECT_EQ(shown, expected);
    // The closed tab was still waiting for its row, and the later batch must not make one for it.
    EXPECT_EQ(column().row(tabs.back()->id()), nullptr);
    EXPECT_NE(column().row(added->id()), nullptr);

    // Once every row is made, a new tab has its row at once.
    const auto later = store().newTab(std::nullopt, false);
    // Read without running the main loop, so the row has to be made during newTab() itself.
    EXPECT_NE(column().row(later->id()), nullptr);
}

// Scrolling the tab list to the selected row.

// A window with thirty tabs, more than the column shows at once. Its
// helpers are open to the table of cases below.
class ManyTabs : public TabColumnTest {
  public:
    using TabColumnTest::open;
    using TabColumnTest::page;
    using TabColumnTest::store;

    // Callers wrap this in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT returns from this
    // function alone and the test would go on with a list too short to scroll.
    void openThirty() {
        openWindow();
        std::string layout;
        for (int i = 1; i <= 30; ++i)
            layout += "t" + std::to_string(i) + " ";
        build(layout);
        ASSERT_GT(column().list().get_height(), column().scroller().get_height()) << "the list must scroll";
    }

    // Where the row of the tab stands in the visible part of the tab list,
    // as laid out now: "whole", "partly" or "hidden".
    std::string place(const Uuid& tab) {
        // A tab has no row when it is pinned, for example, and a row without height has not been
        // laid out; both count as hidden.
        BrowserTabRow* shownRow = column().row(tab);
        if (!shownRow || shownRow->get_height() <= 0)
            return "hidden";
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(GTK_WIDGET(shownRow->gobj()), GTK_WIDGET(column().scroller().gobj()),
                                       &bounds))
            return "hidden";
        // Positions are relative to the scroller, so 0 is the top of the visible part however far
        // the list is scrolled. With a visible height of 400, a row from 380 to 416 is "partly"
        // shown, one from 364 to 400 is "whole", and one starting at 400 or ending at 0 is
        // "hidden".
        const float top = bounds.origin.y, bottom = top + bounds.size.height;
        const float height = static_cast<float>(column().scroller().get_height());
        if (top >= 0 && bottom <= height)
            return "whole";
        return bottom <= 0 || top >= height ? "hidden" : "partly";
    }

    // Waits until the row of the tab shows whole in the list.
    bool comesIntoView(const Uuid& tab) {
        // The place is worked out afresh at each poll, so a scroll that takes several frames is
        // followed to its end.
        return runMainLoopUntil([&] { return place(tab) == "whole"; }, test::patience);
    }

    // Scrolls the list as the user's wheel would, to its top or its end.
    void userScrolls(bool toEnd) {
        auto adjustment = column().scroller().get_vadjustment();
        // An adjustment's value is the top edge of the visible page, so its largest value is the
        // upper bound less one page: 680 for a list of 1080 seen through 400.
        adjustment->set_value(toEnd ? adjustment->get_upper() - adjustment->get_page_size()
                                    : adjustment->get_lower());
        settle();
    }

    // The window's own commands, as its keys run them.
    void act(const char* action) { view().activate_action(std::string("browser.") + action); }
    // 9 stands for the last tab however many there are, so among thirty it selects the thirtieth.
    void selectNumber(int number) {
        // The variant's type must match the parameter type the action was declared with, here a
        // 32-bit integer.
        view().activate_action("browser.select-tab", Glib::Variant<int>::create(number));
    }
};

struct RevealCase {
    const char* name;
    // Puts the window where the case starts from; before it the first tab
    // is selected and the list is at its top.
    std::function<void(ManyTabs&)> prepare;
    // Changes the selection.
    std::function<void(ManyTabs&)> select;
};

void PrintTo(const RevealCase& c, std::ostream* os) {
    *os << c.name;
}

const auto fromTheTop = [](ManyTabs&) {};
// The last tab selected and the list scrolled to its end by the user.
const auto fromTheEnd = [](ManyTabs& t) {
    // Leaves the first row out of sight, so the cases that go back to the first tab must really
    // scroll up.
    t.selectNumber(9);
    t.userScrolls(true);
};

// The names become test names, so they must be unique and free of spaces and punctuation. Every
// select function must end on a different tab than the one selected after prepare, or the test
// stops at its assertion.
const RevealCase revealCases[] = {
    {"NewTabKey", fromTheTop, [](ManyTabs& t) { t.act("new-tab"); }},
    {"LinkFromTheDesktop", fromTheTop, [](ManyTabs& t) { t.store().newTab(t.page("handed"), true); }},
    {"SelectLastByNumberNine", fromTheTop, [](ManyTabs& t) { t.selectNumber(9); }},
    {"SelectFirstAgain", fromTheEnd, [](ManyTabs& t) { t.selectNumber(1); }},
    {"NextTabWrapsToTheFirst", fromTheEnd, [](ManyTabs& t) { t.act("next-tab"); }},
    {"PreviousTabWrapsToTheLast", fromTheTop, [](ManyTabs& t) { t.act("previous-tab"); }},
    {"ReopenClosedTab", [](ManyTabs& t) { t.store().close(*t.store().tabs.get()[1]); },
     [](ManyTabs& t) { t.act("reopen-closed"); }},
};

class RevealSelected : public ManyTabs, public testing::WithParamInterface<RevealCase> {};

TEST_P(RevealSelected, TheSelectedRowScrollsIntoView) {
    const auto& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openThirty());
    c.prepare(*this);
    settle();
    // Taken after the preparation, which may itself change the selection. The comparison below
    // keeps a case from passing when its command did nothing and the old row merely stayed in
    // view.
    const auto before = store().activeID.get();
    c.select(*this);
    const auto selected = store().activeID.get();
    ASSERT_TRUE(selected);
    ASSERT_NE(selected, before);
    // Polls without settling first, so the scroll may come at once or over later frames.
    EXPECT_TRUE(comesIntoView(*selected)) << "the selected row is " << place(*selected);
}

INSTANTIATE_TEST_SUITE_P(Ways,
                         RevealSelected,
                         testing::ValuesIn(revealCases),
                         [](const testing::TestParamInfo<RevealCase>& info) { return info.param.name; });

// Only a change of selection scrolls: the user's own scrolling stays, also
// when a tab opens behind the selected one or a tab is pinned.
TEST_F(ManyTabs, TheUsersScrollingStaysUntilTheSelectionChanges) {
    ASSERT_NO_FATAL_FAILURE(openThirty());
    selectNumber(9);
    // A copy of the id, since the checks further down use it after tabs have been opened and
    // pinned.
    const Uuid last = *store().activeID.get();
    ASSERT_TRUE(comesIntoView(last));

    userScrolls(false);
    EXPECT_EQ(place(last), "hidden");
    open("behind");
    settle();
    // Pins the fourth tab, which is not the selected one. Its row leaves the list near the top,
    // and the list must still stay at its start.
    store().togglePin(*store().tabs.get()[3]);
    settle();
    auto adjustment = column().scroller().get_vadjustment();
    EXPECT_EQ(adjustment->get_value(), 0) << "the column scrolled by itself";
    EXPECT_EQ(place(last), "hidden");

    // Selecting a row that shows whole already moves nothing.
    adjustment->set_value(adjustment->get_page_size() / 2);
    settle();
    // Read back after settling, so the later comparisons use the position the list really took and
    // not the one asked for.
    const double scrolled = adjustment->get_value();
    ASSERT_GT(scrolled, 0);
    BrowserStore::TabPtr shownTab;
    // Pinned tabs have no row in the list, so the search covers the unpinned ones; the guard keeps
    // the first match.
    for (const auto& tab : store().unpinned())
        if (!shownTab && place(tab->id()) == "whole")
            shownTab = tab;
    ASSERT_TRUE(shownTab);
    store().select(*shownTab);
    settle();
    EXPECT_EQ(adjustment->get_value(), scrolled);

    // A pinned tab shows above the list, which stays as it is.
    store().select(*store().pinned()[0]);
    settle();
    EXPECT_EQ(adjustment->get_value(), scrolled);
}
