/*
 * Checks how BrowserStore makes, names, colours, changes and ends tab groups. A test lays out tabs
 * from a strip text, where brackets mark the selected tab, ^ a pinned one and + a new tab page,
 * then acts on the store and compares the groups as one line of text, often with the JSON kept
 * under "browserGroups". Membership lives in the tabs: a tab's groupID names its group, and a
 * group ends once no tab names it. Where a test sets groupID by hand, changedGroups() has the
 * store catch up; close(), moveToGroup() and ungroup() need no such call.
 */
#include "core/StoreFixture.h"

#include <functional>

using namespace orvo;
using namespace orvo::test;

namespace {

class StoreGroups : public StoreTest {
  protected:
    // The tabs of each group and the ungrouped ones: "g1(a b) c".
    static std::string groupsOf(const BrowserStore& store) {
        std::string out;
        for (const auto& group : store.groups.get()) {
            out += group.name + "(";
            std::string inner;
            for (const auto& t : store.tabsIn(group))
                inner += (inner.empty() ? "" : " ") + label(*t);
            out += inner + ") ";
        }
        for (const auto& t : store.ungrouped())
            out += label(*t) + " ";
        // Groups and ungrouped tabs each end with a space, so one is left over. The check matters
        // for a store without tabs: pop_back() on an empty string is undefined.
        if (!out.empty())
            out.pop_back();
        return out;
    }
};

}  // namespace

TEST_F(StoreGroups, NewGroupIsNamedAfterTheHostOrCounted) {
    auto store = makeStore();
    build(*store, "[a] + b");
    auto g1 = store->newGroup(*tab(*store, "a"));
    EXPECT_EQ(g1.name, "127.0.0.1");
    // A new tab page has no host to name the group after, so the number is used. It counts the
    // group made for "a" too, hence 2 and not 1.
    auto g2 = store->newGroup(*tab(*store, "+"));
    EXPECT_EQ(g2.name, "Group 2");
    EXPECT_EQ(groupsOf(*store), "127.0.0.1(a) Group 2(+) b");
    EXPECT_FALSE(g1.collapsed);
    EXPECT_NE(g1.id, g2.id);
}

TEST_F(StoreGroups, HostLosesEveryWww) {
    auto store = makeStore();
    // Named without loading it: tests reach no host but the local server.
    auto t = store->active();
    t->url.set(Url::parse("https://www.shop.www.example/"));
    EXPECT_EQ(store->newGroup(*t).name, "shop.example");
}

TEST_F(StoreGroups, ColoursCycleThroughSix) {
    auto store = makeStore();
    std::vector<int> colors;
    // The seventh group starts the colours over: 0 to 5, then 0 again.
    for (int i = 0; i < 7; ++i)
        colors.push_back(store->newGroup(*store->newTab(std::nullopt, false)).color);
    EXPECT_EQ(colors, (std::vector<int>{0, 1, 2, 3, 4, 5, 0}));
    // A copy, taken while its colour is 5. Recolouring moves one step on and wraps like new groups
    // do, so 5 becomes 0, and the first group's 0 becomes 1.
    const auto sixth = store->groups.get()[5];
    store->recolor(sixth);
    EXPECT_EQ(store->groups.get()[5].color, 0);
    store->recolor(store->groups.get()[0]);
    EXPECT_EQ(store->groups.get()[0].color, 1);
}

TEST_F(StoreGroups, Rename) {
    struct Case {
        std::string to;
        std::string expected;
    };
    const std::string fifty(50, 'x');
    // Space at the ends is cut, tabs included, but the two spaces inside a name stay. A name with
    // nothing left after that gives "Group 1", what a first group without a host is called.
    const Case cases[] = {
        {"Work", "Work"},
        {"  two  words \t", "two  words"},
        {"   ", "Group 1"},
        {"", "Group 1"},
        {fifty, std::string(40, 'x')},
        // Forty flags, each two code points: cut by what the eye counts.
        {[] {
             // 45 flags are 90 code points. A limit counted in code points would leave 20 flags,
             // one counted in characters as seen leaves 40.
             std::string s;
             for (int i = 0; i < 45; ++i)
                 s += "\U0001F1EB\U0001F1F7";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 40; ++i)
                 s += "\U0001F1EB\U0001F1F7";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        auto store = makeStore();
        auto group = store->newGroup(*store->active());
        store->rename(group, c.to);
        EXPECT_EQ(store->groups.get()[0].name, c.expected) << c.to;
        // The name is read back from storage as well, so rename() has to save what it shows,
        // already trimmed and cut.
        EXPECT_EQ(nlohmann::json::parse(storedText("browserGroups"))[0]["name"], c.expected);
    }
}

TEST_F(StoreGroups, StaleCopiesWorkAndUnknownGroupsChangeNothing) {
    auto store = makeStore();
    auto group = store->newGroup(*store->active());
    store->toggleCollapsed(group);
    store->toggleCollapsed(group);  // the copy still says expanded; the stored group is looked up
    EXPECT_FALSE(store->groups.get()[0].collapsed);
    store->toggleCollapsed(group);
    EXPECT_TRUE(store->groups.get()[0].collapsed);

    // Its id is a fresh one, so no group in the store matches it. Such a call must neither
    // announce a change nor touch the stored text.
    BrowserStore::TabGroup stranger{Uuid::random(), "x", 0, false};
    int changes = 0;
    store->signalChanged().connect([&] { ++changes; });
    const auto before = storedText("browserGroups");
    store->rename(stranger, "y");
    store->recolor(stranger);
    store->toggleCollapsed(stranger);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(storedText("browserGroups"), before);
}

TEST_F(StoreGroups, MovingTheLastTabOutDropsTheGroup) {
    auto store = arranged("[a] b");
    auto g = store->newGroup(*tab(*store, "a"));
    // Setting groupID changes the tab alone. changedGroups() is what makes the store drop groups
    // without tabs and save the rest.
    tab(*store, "b")->groupID.set(g.id);
    store->changedGroups();
    EXPECT_EQ(groupsOf(*store), "127.0.0.1(a b)");
    tab(*store, "a")->groupID.set(std::nullopt);
    store->changedGroups();
    // b still names the group, so it outlives the tab it was made from.
    EXPECT_EQ(store->groups.get().size(), 1u);
    tab(*store, "b")->groupID.set(std::nullopt);
    store->changedGroups();
    EXPECT_TRUE(store->groups.get().empty());
    EXPECT_EQ(storedText("browserGroups"), "[]");
}

TEST_F(StoreGroups, ClosingTheLastTabOfAGroupDropsTheGroup) {
    auto store = arranged("[a] b c");
    auto g = store->newGroup(*tab(*store, "a"));
    tab(*store, "b")->groupID.set(g.id);
    store->changedGroups();
    // No changedGroups() follows: close() itself drops a group that has lost its last tab and
    // saves the list.
    store->close(*tab(*store, "a"));
    EXPECT_EQ(groupsOf(*store), "127.0.0.1(b) c");
    store->close(*tab(*store, "b"));
    EXPECT_TRUE(store->groups.get().empty());
    EXPECT_EQ(storedText("browserGroups"), "[]");
}

TEST_F(StoreGroups, CloseGroupClosesItsTabs) {
    auto store = arranged("a b [c] d");
    auto g = store->newGroup(*tab(*store, "b"));
    tab(*store, "c")->groupID.set(g.id);
    tab(*store, "d")->groupID.set(g.id);
    store->changedGroups();
    // The selected tab c is in the group and closes with it, so the selection has to pass to a,
    // the only tab left.
    store->closeGroup(g);
    EXPECT_EQ(strip(*store), "[a]");
    EXPECT_EQ(store->closedTabs.get().size(), 3u);
    EXPECT_TRUE(store->groups.get().empty());
}

TEST_F(StoreGroups, ClosingTheGroupOfEveryTabLeavesANewTabPage) {
    auto store = arranged("[a] b");
    auto g = store->newGroup(*tab(*store, "a"));
    tab(*store, "b")->groupID.set(g.id);
    // closeGroup() finds b by its groupID although changedGroups() was not called after it was
    // set.
    store->closeGroup(g);
    // The strip does not stay empty: a new tab page takes the place of the last closed tab.
    EXPECT_EQ(strip(*store), "[+]");
    EXPECT_TRUE(store->groups.get().empty());
}

TEST_F(StoreGroups, UngroupKeepsTabsAndSelection) {
    auto store = arranged("a [b] c");
    // The group holds the tabs on both sides of the selected one, so a change of order or
    // selection would show.
    auto g = store->newGroup(*tab(*store, "a"));
    tab(*store, "c")->groupID.set(g.id);
    store->changedGroups();
    store->ungroup(g);
    EXPECT_EQ(strip(*store), "a [b] c");
    EXPECT_EQ(groupsOf(*store), "a b c");
    EXPECT_TRUE(store->groups.get().empty());
}

TEST_F(StoreGroups, GroupingAPinnedTabUnpinsIt) {
    auto store = arranged("^p [a]");
    auto g = store->newGroup(*tab(*store, "p"));
    // A tab is not pinned and grouped at once; joining a group ends the pin.
    EXPECT_FALSE(tab(*store, "p")->isPinned.get());
    EXPECT_EQ(groupsOf(*store), "127.0.0.1(p) a");
    EXPECT_EQ(g.color, 0);
}

TEST_F(StoreGroups, MoveToGroupAndRemoveFromGroupEndAGroupWithItsLastTab) {
    auto store = arranged("[a] b c");
    // Both groups would be named after the same local host, so they are renamed to tell them
    // apart.
    store->rename(store->newGroup(*tab(*store, "a")), "one");
    store->rename(store->newGroup(*tab(*store, "b")), "two");
    // The ids are kept because group two ends during the steps, and a later step still asks for
    // it.
    const Uuid one = store->groups.get()[0].id;
    const Uuid two = store->groups.get()[1].id;
    int changes = 0;
    store->signalChanged().connect([&] { ++changes; });

    struct Step {
        const char* what;
        std::function<void()> act;
        const char* groups;
        bool announced;
    };
    // The steps run in order on one store, each starting from what the last one left. A call that
    // changes nothing must also stay silent. Tabs are listed in strip order, not in order of
    // joining: b joins after c, yet the group reads "one(a b c)".
    const Step steps[] = {
        {"c into one", [&] { store->moveToGroup(*tab(*store, "c"), one); }, "one(a c) two(b)", true},
        {"c into one again", [&] { store->moveToGroup(*tab(*store, "c"), one); }, "one(a c) two(b)", false},
        {"c into a group that never was", [&] { store->moveToGroup(*tab(*store, "c"), Uuid::random()); },
         "one(a c) two(b)", false},
        {"b, the last of two, into one", [&] { store->moveToGroup(*tab(*store, "b"), one); }, "one(a b c)",
         true},
        {"a into two, which has gone", [&] { store->moveToGroup(*tab(*store, "a"), two); }, "one(a b c)",
         false},
        {"a out", [&] { store->removeFromGroup(*tab(*store, "a")); }, "one(b c) a", true},
        {"a out again", [&] { store->removeFromGroup(*tab(*store, "a")); }, "one(b c) a", false},
        {"b out", [&] { store->removeFromGroup(*tab(*store, "b")); }, "one(c) a b", true},
        {"c, the last of one, out", [&] { store->removeFromGroup(*tab(*store, "c")); }, "a b c", true},
    };
    for (const auto& step : steps) {
        changes = 0;
        step.act();
        EXPECT_EQ(groupsOf(*store), step.groups) << step.what;
        // Only whether a change was announced counts, not how many times.
        EXPECT_EQ(changes > 0, step.announced) << step.what;
    }
    EXPECT_TRUE(store->groups.get().empty());
    EXPECT_EQ(storedText("browserGroups"), "[]");
    EXPECT_EQ(strip(*store), "[a] b c");
}
