/*
 * Checks the store's strip of tabs: closing and reopening, selecting, pinning, pairing two tabs
 * side by side and opening typed addresses. Many tests run a table of cases: a layout string
 * builds a store, one call acts on it, and the outcome is read back as text. In that text ^ marks
 * a pinned tab, brackets the selected one and + a new-tab page, while a|c is the pair. The areas
 * depend on each other: closing leaves the records that reopening uses up, and closing or
 * selecting a tab can end the pair. Pages load through the main loop, so a test waits for a title
 * or url before it relies on one.
 */
#include "core/StoreFixture.h"
#include "support/Limits.h"

using namespace orvo;
using namespace orvo::test;

namespace {

class StoreTabs : public StoreTest {};

}  // namespace

TEST_F(StoreTabs, StartsWithOneSelectedNewTabPage) {
    auto store = makeStore();
    EXPECT_EQ(strip(*store), "[+]");
    EXPECT_TRUE(store->split.get().empty());
    EXPECT_TRUE(store->closedTabs.get().empty());
}

TEST_F(StoreTabs, Close) {
    struct Case {
        const char* layout;
        const char* close;
        const char* expected;
        // Size of closedTabs after the close; 0 where the closed tab had no page to come back to.
        std::size_t closedRecords;
    };
    const Case cases[] = {
        {"a [b] c", "b", "a [c]", 1},                              // the right-hand neighbour
        {"a b [c]", "c", "a [b]", 1},                              // the last: its left-hand neighbour
        {"[a] b c", "b", "[a] c", 1},                              // another tab: the selection stays
        {"a [b] c", "a", "[b] c", 1},     {"[a]", "a", "[+]", 1},  // the only tab: a new-tab page
        {"a [+]", "+", "[a]", 0},                                  // a new-tab page leaves no record
        {"^p [a] b", "p", "[a] b", 1},                             // pinned tabs close like any other
        {"^p ^q [a]", "a", "^p [^q]", 1},                          // tab order, not rows, picks the next
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        // A new store for each case, so the records of one close are not counted in the next.
        auto store = arranged(c.layout);
        store->close(*tab(*store, c.close));
        EXPECT_EQ(strip(*store), c.expected);
        EXPECT_EQ(store->closedTabs.get().size(), c.closedRecords);
    }
}

TEST_F(StoreTabs, ClosingRecordsTheTabAndStopsAtFifty) {
    // Fifty more tabs wait unloaded beside a new-tab page that takes the
    // selection, so that closing them loads none.
    std::string fifty;
    for (int i = 1; i <= 50; ++i)
        fifty += " t" + std::to_string(i);
    auto store = arranged("[a]" + fifty + " +");
    // The record copies the tab's title, so closing a before its page has reported one would fail
    // the title check below.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab(*store, "a")->title() == "Page a"; }, test::patience));
    store->select(*store->tabs.get().back());
    store->close(*tab(*store, "a"));
    ASSERT_EQ(store->closedTabs.get().size(), 1u);
    const auto& record = store->closedTabs.get().front();
    EXPECT_EQ(record.url, page("a"));
    EXPECT_EQ(record.title, "Page a");
    EXPECT_NE(record.id, store->tabs.get().front()->id());

    for (int i = 1; i <= 50; ++i)
        store->close(*tab(*store, "t" + std::to_string(i)));
    // That makes 51 closes, a first and then t1 to t50. The limit of 50 drops the oldest record,
    // a, which leaves t1 at the front and t50, the newest, at the back.
    ASSERT_EQ(store->closedTabs.get().size(), 50u);
    EXPECT_EQ(store->closedTabs.get().front().url, page("t1"));
    EXPECT_EQ(store->closedTabs.get().back().url, page("t50"));
}

TEST_F(StoreTabs, ClosingATabOfThePairEndsThePair) {
    struct Case {
        const char* close;
        const char* pair;
    };
    // c and a are the two tabs of the pair, and closing either ends it. b is in neither pane, so
    // the pair outlives it.
    for (const Case c : {Case{"c", ""}, Case{"a", ""}, Case{"b", "a|c"}}) {
        auto store = arranged("[a] b c");
        store->toggleSideBySide();
        ASSERT_EQ(pair(*store), "a|c");
        store->close(*tab(*store, c.close));
        EXPECT_EQ(pair(*store), c.pair) << c.close;
        // split holds both tabs or none; one id left behind would be half a pair.
        EXPECT_EQ(store->split.get().size(), std::string(c.pair).empty() ? 0u : 2u);
    }
}

TEST_F(StoreTabs, ClosingATabOfAnotherStoreChangesNothing) {
    auto other = makeStore();
    auto store = arranged("a [b]");
    auto stranger = open(*other, "x");
    // x is in the other store's list, so this store has nothing to remove and must not record it
    // either.
    store->close(*stranger);
    EXPECT_EQ(strip(*store), "a [b]");
    EXPECT_TRUE(store->closedTabs.get().empty());
}

TEST_F(StoreTabs, ReopenClosed) {
    auto store = arranged("^p a [b]");
    // Nothing has been closed yet, so there is no record to reopen and the call changes nothing.
    store->reopenClosed();
    EXPECT_EQ(strip(*store), "^p a [b]");

    store->close(*tab(*store, "a"));
    // p is closed after a, so the reopen below takes p's record and leaves a's as the one that
    // remains.
    store->close(*tab(*store, "p"));
    EXPECT_EQ(strip(*store), "[b]");
    store->reopenClosed();
    ASSERT_TRUE(runMainLoopUntil([&] { return store->tabs.get().back()->url.get().has_value(); }, test::patience));
    EXPECT_EQ(strip(*store), "b [p]");  // at the end, selected, no longer pinned
    EXPECT_EQ(store->closedTabs.get().size(), 1u);
}

TEST_F(StoreTabs, SelectTabByNumber) {
    struct Case {
        int number;
        const char* expected;
    };
    // Numbers count from 1 in strip order, pinned tabs included. 9 picks the last tab, here the
    // third, while 4 is past the end and leaves the selection alone, as do 0, -1 and 10.
    const Case cases[] = {
        {1, "[^p] a b"}, {2, "^p [a] b"}, {3, "^p a [b]"},  {9, "^p a [b]"},
        {4, "^p [a] b"}, {0, "^p [a] b"}, {-1, "^p [a] b"}, {10, "^p [a] b"},
    };
    auto store = arranged("^p [a] b");
    for (const auto& c : cases) {
        // The cases share one store, so each starts again from a; a number that does nothing then
        // reads as "^p [a] b".
        store->select(*tab(*store, "a"));
        store->selectTab(c.number);
        EXPECT_EQ(strip(*store), c.expected) << c.number;
    }
}

TEST_F(StoreTabs, SelectTabByNumberKeepsThePair) {
    auto store = arranged("[a] b c");
    store->toggleSideBySide();
    // Number 2 is b, which is not in the pair. Selecting by number keeps a|c all the same, whereas
    // select() on b ends it, as the tests below show.
    store->selectTab(2);
    EXPECT_EQ(strip(*store), "a [b] c");
    EXPECT_EQ(pair(*store), "a|c");
}

TEST_F(StoreTabs, ToggleSideBySide) {
    struct Case {
        const char* layout;
        const char* pair;
    };
    // The selected tab stands first in the pair wherever it is in the strip. In "a b [c]" the last
    // tab other than c is b, which gives c|b.
    const Case cases[] = {
        {"[a] b c", "a|c"},                                          // the last other tab with a page
        {"[a] b +", "a|b"},                                          // new-tab pages don't count
        {"a [b] c", "b|c"}, {"a b [c]", "c|b"}, {"^p [a]", "a|^p"},  // pinned tabs count
        {"[a] + +", ""},    {"[a]", ""},        {"[+] a", "+|a"},
    };
    for (const auto& c : cases) {
        auto store = arranged(c.layout);
        store->toggleSideBySide();
        EXPECT_EQ(pair(*store), c.pair) << c.layout;
        // Pairing moves no tab and leaves the selection, so the layout doubles as the expected
        // strip.
        EXPECT_EQ(strip(*store), c.layout);
        store->toggleSideBySide();
        EXPECT_EQ(pair(*store), "") << c.layout;
        EXPECT_TRUE(store->split.get().empty());
    }
}

TEST_F(StoreTabs, SelectingKeepsThePairOnlyForItsTabs) {
    struct Case {
        const char* select;
        const char* strip;
        const char* pair;
    };
    for (const Case c :
         {Case{"c", "a b [c]", "a|c"}, Case{"a", "[a] b c", "a|c"}, Case{"b", "a [b] c", ""}}) {
        auto store = arranged("[a] b c");
        store->toggleSideBySide();
        store->select(*tab(*store, c.select));
        EXPECT_EQ(strip(*store), c.strip);
        EXPECT_EQ(pair(*store), c.pair);
    }
}

TEST_F(StoreTabs, SelectingByIdActsAsSelectingTheTab) {
    auto store = arranged("[a] b c");
    store->toggleSideBySide();
    store->select(tab(*store, "c")->id());
    EXPECT_EQ(strip(*store), "a b [c]");
    EXPECT_EQ(pair(*store), "a|c");
    // An id that no tab has is ignored: selection and pair both stay.
    store->select(Uuid::random());
    EXPECT_EQ(strip(*store), "a b [c]");
    EXPECT_EQ(pair(*store), "a|c");
    store->select(tab(*store, "b")->id());
    EXPECT_EQ(strip(*store), "a [b] c");
    EXPECT_EQ(pair(*store), "");
}

TEST_F(StoreTabs, OpenSideBySidePairsATabWithTheSelectedOneAndSelectsIt) {
    struct Case {
        const char* layout;
        const char* target;
        const char* strip;
        const char* pair;
    };
    // The tab selected before the call comes first in the pair and the target second, so "a [b] c"
    // with a gives b|a although a is first in the strip.
    const Case cases[] = {
        {"[a] b c", "b", "a [b] c", "a|b"}, {"a [b] c", "a", "[a] b c", "b|a"},
        {"^p [a]", "p", "[^p] a", "a|^p"},  // pinned tabs pair too
        {"[+] a", "a", "+ [a]", "+|a"},     // beside a selected new-tab page
        {"[a] +", "+", "[a] +", ""},        // a new-tab page has nothing to show
        {"[a] b", "a", "[a] b", ""},        // not beside itself
    };
    for (const auto& c : cases) {
        auto store = arranged(c.layout);
        store->openSideBySide(*tab(*store, c.target));
        EXPECT_EQ(strip(*store), c.strip) << c.layout << " with " << c.target;
        EXPECT_EQ(pair(*store), c.pair) << c.layout << " with " << c.target;
    }
}

TEST_F(StoreTabs, FocusingThePageOfTheOtherPaneSelectsIt) {
    auto store = arranged("[a] b c");
    store->toggleSideBySide();
    // b is in neither pane, so a focus report from its page must not move the selection. The
    // report from c below does, since c is the other pane.
    tab(*store, "b")->webView().onFocus();
    EXPECT_EQ(strip(*store), "[a] b c");
    tab(*store, "c")->webView().onFocus();
    EXPECT_EQ(strip(*store), "a b [c]");
    EXPECT_EQ(pair(*store), "a|c");
}

TEST_F(StoreTabs, NewTab) {
    auto store = arranged("[a] b c");
    store->toggleSideBySide();

    // A link opened in the background: at the end, selection and pair untouched.
    tab(*store, "a")->onOpenInNewTab(page("d"));
    // Without an address no tab is opened, so the strip below gains d alone.
    tab(*store, "a")->onOpenInNewTab(std::nullopt);
    ASSERT_TRUE(runMainLoopUntil([&] { return store->tabs.get().back()->url.get().has_value(); }, test::patience));
    EXPECT_EQ(strip(*store), "[a] b c d");
    EXPECT_EQ(pair(*store), "a|c");

    // A selected new tab ends the pair.
    store->newTab(std::nullopt, true);
    EXPECT_EQ(strip(*store), "a b c d [+]");
    EXPECT_EQ(pair(*store), "");
}

TEST_F(StoreTabs, TogglePin) {
    struct Case {
        const char* layout;
        const char* toggle;
        const char* expected;
    };
    // Pinned tabs stand ahead of the rest, so a toggle moves the tab to the border between the two
    // groups: b passes a to follow p, and p1 passes p2. The selection stays with its tab.
    const Case cases[] = {
        {"^p [a] b c", "b", "^p ^b [a] c"},   // a new pin goes last among the pinned
        {"^p1 ^p2 [a]", "p1", "^p2 p1 [a]"},  // an unpinned tab goes first among the rest
        {"[a] b", "a", "[^a] b"},
        {"^p [a]", "a", "^p [^a]"},
    };
    for (const auto& c : cases) {
        auto store = arranged(c.layout);
        store->togglePin(*tab(*store, c.toggle));
        EXPECT_EQ(strip(*store), c.expected) << c.layout;
    }
}

TEST_F(StoreTabs, PinnedAndUnpinnedLists) {
    auto store = arranged("^p ^q [a] b");
    std::string pinned, unpinned;
    for (const auto& t : store->pinned())
        pinned += label(*t);
    for (const auto& t : store->unpinned())
        unpinned += label(*t);
    // label gives the ^ but no brackets, so the selected a reads as plain a. Both lists keep the
    // strip's order.
    EXPECT_EQ(pinned, "^p^q");
    EXPECT_EQ(unpinned, "ab");
}

TEST_F(StoreTabs, OpenTypedText) {
    auto store = arranged("[a] b");
    store->toggleSideBySide();
    // Text of nothing but white space is dropped before it can load anything.
    store->open("   \n ", false);
    EXPECT_EQ(strip(*store), "[a] b");

    store->open(" " + page("c").absoluteString() + " ", false);
    ASSERT_TRUE(runMainLoopUntil([&] { return label(*store->active()) == "c"; }, test::patience));
    EXPECT_EQ(strip(*store), "[c] b");  // loaded into the selected tab
    // The pair is made of tabs, not pages, so the selected tab keeps its pane when its page
    // changes from a to c.
    EXPECT_EQ(pair(*store), "c|b");

    // With true the address gets a new selected tab at the end instead of the current one, and
    // that selection ends the pair.
    store->open(page("d").absoluteString(), true);
    ASSERT_TRUE(runMainLoopUntil([&] { return store->tabs.get().back()->url.get().has_value(); }, test::patience));
    EXPECT_EQ(strip(*store), "c b [d]");
    EXPECT_EQ(pair(*store), "");
}

TEST_F(StoreTabs, ChangesAreAnnounced) {
    auto store = arranged("[a] b");
    int changes = 0;
    store->signalChanged().connect([&] { ++changes; });
    store->togglePin(*tab(*store, "b"));
    // One change may be announced more than once, so only the absence of a signal counts as a
    // failure.
    EXPECT_GT(changes, 0);
    changes = 0;
    // a is selected already; selecting it again is still announced.
    store->select(*tab(*store, "a"));
    EXPECT_GT(changes, 0);
}
