/*
 * Checks what BrowserStore saves of its tabs, groups and shelf, and what a new store makes of it.
 * A test puts JSON text under the profile's keys and then makes a store, since the store reads
 * them as it is made; others change the tabs and read the text back. The texts live in
 * Defaults::standard(), which is shared and outlives a store, so the fixture clears the settings
 * that would steer a restore. Later tests follow restored tabs that have an address but no page
 * yet, and what makes them load.
 */
#include "core/StoreFixture.h"

#include "core/BookmarkStore.h"
#include "support/Limits.h"

using namespace orvo;
using namespace orvo::test;

namespace {

// The spelling counts: a restored session is compared with groupG as text after the store has
// written it again.
constexpr const char* groupG = "6A1F0C52-3B1E-4C3A-9F0E-1D2C3B4A5F60";
constexpr const char* groupH = "0B5E2D7A-8C9F-4E1D-A2B3-C4D5E6F70819";

class StoreSession : public StoreTest {
  protected:
    // A "restoreTabs" left at false would make stores start empty, so the tests begin without a
    // value for it.
    void SetUp() override {
        Defaults::standard().remove("restoreTabs");
        Defaults::standard().remove("blockTrackers");
    }
    // One test turns restoring off; without this the setting would still hold for whatever runs
    // next.
    void TearDown() override { Defaults::standard().remove("restoreTabs"); }

    // Builds one session record, such as {"url":"...","pinned":true}. "group" is left out for an
    // ungrouped tab rather than written as null, which is also how the store saves it.
    std::string saved(const std::string& name, bool pinned, const char* group = nullptr) {
        std::string text =
            "{\"url\":\"" + page(name).absoluteString() + "\",\"pinned\":" + (pinned ? "true" : "false");
        if (group)
            text += std::string(",\"group\":\"") + group + "\"";
        return text + "}";
    }
    // Colour 2 and collapsed differ from what a first new group gets, colour 0 and expanded, so a
    // test can tell that both were read from the text.
    static std::string group(const char* id, const char* name) {
        return std::string("{\"id\":\"") + id + "\",\"name\":\"" + name +
               "\",\"color\":2,\"collapsed\":true}";
    }

    // Gives "" for an ungrouped tab but "?" for one whose groupID matches no group, so a dangling
    // id cannot pass for no group.
    static std::string groupName(const BrowserStore& store, const BrowserTab& tab) {
        for (const auto& g : store.groups.get())
            if (tab.groupID.get() == g.id)
                return g.name;
        return tab.groupID.get() ? "?" : "";
    }
};

}  // namespace

TEST_F(StoreSession, RestoresPinnedAndGroupedTabsWhole) {
    storeText("browserSession",
              "[" + saved("a", true) + "," + saved("b", false) + "," + saved("c", false, groupG) + "]");
    storeText("browserGroups", "[" + group(groupG, "G") + "," + group(groupH, "unused") + "]");
    auto store = makeStore();
    // The records don't say which tab was selected. The first unpinned one is chosen, so b and not
    // a.
    EXPECT_EQ(strip(*store), "^a [b] c");
    ASSERT_EQ(store->groups.get().size(), 1u);  // the group no tab refers to is dropped
    EXPECT_EQ(store->groups.get()[0].name, "G");
    EXPECT_EQ(store->groups.get()[0].color, 2);
    EXPECT_TRUE(store->groups.get()[0].collapsed);
    EXPECT_EQ(groupName(*store, *tab(*store, "c")), "G");
    EXPECT_EQ(groupName(*store, *tab(*store, "b")), "");

    // Written before any page has finished: the pins and the group are already in.
    const auto session = nlohmann::json::parse(storedText("browserSession"));
    ASSERT_EQ(session.size(), 3u);
    EXPECT_EQ(session[0]["pinned"], true);
    EXPECT_EQ(session[2]["group"], groupG);
    EXPECT_FALSE(session[1].contains("group"));
}

TEST_F(StoreSession, OnlyPinnedTabsSelectTheFirst) {
    // With no unpinned tab to choose, the selection falls back to the first tab.
    storeText("browserSession", "[" + saved("a", true) + "," + saved("b", true) + "]");
    auto store = makeStore();
    EXPECT_EQ(strip(*store), "[^a] ^b");
}

TEST_F(StoreSession, TabOfAMissingGroupComesBackUngrouped) {
    // The ids cross on purpose: the tab names H while only G is stored. The tab loses its group,
    // and G goes because no tab refers to it.
    storeText("browserSession", "[" + saved("a", false, groupH) + "]");
    storeText("browserGroups", "[" + group(groupG, "G") + "]");
    auto store = makeStore();
    EXPECT_EQ(strip(*store), "[a]");
    EXPECT_FALSE(tab(*store, "a")->groupID.get());
    EXPECT_TRUE(store->groups.get().empty());
}

TEST_F(StoreSession, UnreadableSessionOpensANewTabPageAndIsOverwritten) {
    // One bad record spoils the whole session. The third text holds a complete record for a, yet a
    // is not restored; the fourth fails only by its group id.
    const std::string badSessions[] = {
        "not json",
        "{\"url\":\"x\"}",
        "[" + saved("a", false) + ",{\"url\":\"" + page("b").absoluteString() +
            "\"}]",  // one without "pinned"
        "[{\"url\":\"https://a.example/\",\"pinned\":false,\"group\":\"not-a-uuid\"}]",
    };
    for (const auto& bad : badSessions) {
        // Stored again for each case, because the store before has replaced the text with "[]".
        storeText("browserSession", bad);
        auto store = makeStore();
        EXPECT_EQ(strip(*store), "[+]") << bad;
        // The new tab page that opens instead has no record of its own, so the saved list is
        // empty.
        EXPECT_EQ(storedText("browserSession"), "[]") << bad;
    }
}

TEST_F(StoreSession, RestoreTabsOffStartsEmptyButKeepsTheShelf) {
    Defaults::standard().setBool("restoreTabs", false);
    storeText("browserSession", "[" + saved("a", false) + "]");
    storeText("browserGroups", "[" + group(groupG, "G") + "]");
    storeText("browserShelf", "[{\"id\":\"" + std::string(groupH) +
                                  "\",\"url\":\"https:\\/\\/s.example\\/\",\"title\":\"S\"}]");
    auto store = makeStore();
    EXPECT_EQ(strip(*store), "[+]");
    EXPECT_EQ(storedText("browserSession"), "[]");
    EXPECT_EQ(storedText("browserGroups"), "[]");
    ASSERT_EQ(store->shelf.get().size(), 1u);
    EXPECT_EQ(store->shelf.get()[0].title, "S");
}

TEST_F(StoreSession, SessionFollowsTheTabs) {
    auto store = makeStore();
    build(*store, "^p [a] +");
    // Compared as parsed JSON, so the order of keys and the escaping of slashes don't matter. The
    // new tab page is in the strip but not in the session.
    EXPECT_EQ(nlohmann::json::parse(storedText("browserSession")),
              nlohmann::json::parse("[" + saved("p", true) + "," + saved("a", false) + "]"));
    // Here the raw text counts: slashes are stored escaped.
    EXPECT_NE(storedText("browserSession").find("http:\\/\\/127.0.0.1"), std::string::npos);
}

TEST_F(StoreSession, PrivateStoreReadsAndWritesNothing) {
    // Both keys are filled first, so a private store that read them would show a tab or a shelf
    // entry.
    storeText("browserSession", "[" + saved("a", false) + "]");
    storeText("browserShelf", "[{\"id\":\"" + std::string(groupH) +
                                  "\",\"url\":\"https:\\/\\/s.example\\/\",\"title\":\"S\"}]");
    const auto session = storedText("browserSession");
    const auto shelf = storedText("browserShelf");
    // Gathers whatever key is reported as changed, so a write outside the two texts compared below
    // is noticed too.
    std::vector<std::string> changedKeys;
    auto connection =
        Defaults::standard().signalChanged().connect([&](const std::string& k) { changedKeys.push_back(k); });

    auto store = makeStore(true);
    EXPECT_EQ(strip(*store), "[+]");
    EXPECT_TRUE(store->shelf.get().empty());
    EXPECT_TRUE(store->visits.get().empty());
    auto a = open(*store, "a", true);
    // Waits until the page has finished and has its title, so that a visit would have had its
    // chance to be recorded.
    ASSERT_TRUE(runMainLoopUntil([&] { return !a->isLoading.get() && a->title() == "Page a"; }, test::patience))
        << a->title() << " " << a->isLoading.get() << " " << a->progress.get();
    // Grouping, parking, unparking and clearing history are run in turn because an ordinary store
    // would save after them. unpark() takes the front entry, which is a, as the shelf was empty
    // before.
    store->newGroup(*a);
    store->park(*a);
    store->unpark(store->shelf.get().front());
    store->clearHistory(std::nullopt);
    connection.disconnect();

    EXPECT_TRUE(changedKeys.empty());
    EXPECT_EQ(storedText("browserSession"), session);
    EXPECT_EQ(storedText("browserShelf"), shelf);
    EXPECT_TRUE(store->visits.get().empty());
    // Bookmarks are the exception: the private store uses the same BookmarkStore as the rest of
    // the profile.
    EXPECT_EQ(&store->bookmarks(), &BookmarkStore::store(profile_));
}

TEST_F(StoreSession, KeysAreTheProfilesOwn) {
    auto store = makeStore();
    build(*store, "[a]");
    EXPECT_NE(storedText("browserSession"), "(none)");
    // The fixture's profile has its id added to the key; the personal profile below uses the bare
    // key.
    EXPECT_TRUE(Defaults::standard().contains("browserSession." + profile_.id.string()));

    profile_ = Profile::makePersonal();
    // Cleared first, so that finding the bare key afterwards proves this store wrote it.
    Defaults::standard().remove("browserSession");
    auto personal = makeStore();
    build(*personal, "[b]");
    EXPECT_TRUE(Defaults::standard().contains("browserSession"));
}

TEST_F(StoreSession, TwoWindowsOfAProfileRestoreTheSameTabsAndTheLastWriterWins) {
    storeText("browserSession", "[" + saved("a", false) + "," + saved("b", false) + "]");
    // Both stores are made before either changes anything, so each starts from a and b.
    auto first = makeStore();
    auto second = makeStore();
    EXPECT_EQ(strip(*first), "[a] b");
    EXPECT_EQ(strip(*second), "[a] b");
    // The first store now saves b alone. The second still has a, and opening c saves its own whole
    // list, so a is back: lists are replaced, not merged.
    first->close(*tab(*first, "a"));
    open(*second, "c");
    EXPECT_EQ(nlohmann::json::parse(storedText("browserSession")),
              nlohmann::json::parse("[" + saved("a", false) + "," + saved("b", false) + "," +
                                    saved("c", false) + "]"));
}

TEST_F(StoreSession, VisitsLeaveAnUnchangedSessionUnwritten) {
    storeText("browserSession", "[" + saved("a", false) + "," + saved("b", false, groupG) + "]");
    storeText("browserGroups", "[" + group(groupG, "G") + "]");
    std::vector<std::string> written;
    // Settings and visits are announced by different signals. Both go into one list, so writes()
    // can count either by its full key.
    auto watch =
        Defaults::standard().signalChanged().connect([&](const std::string& k) { written.push_back(k); });
    auto watchRows = Defaults::standard().visitRows().signalChanged().connect(
        [&](const VisitRows::Change& change) { written.push_back(change.owner); });
    const auto writes = [&](const std::string& base) {
        return std::count(written.begin(), written.end(), key(base));
    };

    auto store = makeStore();
    EXPECT_EQ(writes("browserSession"), 1);  // the restore writes it once
    written.clear();
    // Both restored pages finish (the second once it is selected) and are
    // recorded; neither changes the session.
    store->select(*tab(*store, "b"));
    ASSERT_TRUE(runMainLoopUntil([&] { return store->visits.get().size() == 2; }, test::patience));
    EXPECT_EQ(writes("browserVisits"), 2);
    EXPECT_EQ(writes("browserSession"), 0);
    EXPECT_EQ(writes("browserGroups"), 0);

    // A new tab changes the session, which is written at once; its visit then
    // changes nothing more.
    written.clear();
    open(*store, "c");
    // Checked before the main loop runs again, so the write cannot have waited for the page to
    // load.
    EXPECT_EQ(writes("browserSession"), 1);
    EXPECT_EQ(writes("browserGroups"), 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return store->visits.get().size() == 3; }, test::patience));
    EXPECT_EQ(writes("browserSession"), 1);
    EXPECT_EQ(nlohmann::json::parse(storedText("browserSession")),
              nlohmann::json::parse("[" + saved("a", false) + "," + saved("b", false, groupG) + "," +
                                    saved("c", false) + "]"));

    // Renaming the group leaves the session as this store wrote it; once
    // another writer has changed the key, it is written again all the same.
    store->rename(store->groups.get().front(), "H");
    // Counted since the clear before c was opened, so this one write is still the one for c. The
    // rename added only the write of the groups.
    EXPECT_EQ(writes("browserSession"), 1);
    EXPECT_EQ(writes("browserGroups"), 1);
    storeText("browserSession", "[]");
    // Cleared after storeText(), whose own write to the key would otherwise be counted as the
    // store's.
    written.clear();
    store->rename(store->groups.get().front(), "I");
    EXPECT_EQ(writes("browserSession"), 1);
    EXPECT_EQ(writes("browserGroups"), 1);
    EXPECT_EQ(nlohmann::json::parse(storedText("browserSession")).size(), 3u);
    watch.disconnect();
    watchRows.disconnect();
}

TEST_F(StoreSession, UserAgentEndsWithTheSafariVersion) {
    auto store = makeStore();
    const std::string agent = webkit_settings_get_user_agent(store->configuration().settings());
    // The version in the agent and the one safariVersion() gives are checked separately, so a new
    // version has to change both lines.
    EXPECT_TRUE(agent.ends_with(" Version/26.0 Safari/605.1.15")) << agent;
    EXPECT_EQ(BrowserStore::safariVersion(), "26.0");
}

// A large session comes back whole without a page load or web process for
// each tab: only the selected tab loads, the others keep their saved address
// and the title history knows for it until they are selected.
TEST_F(StoreSession, ManyRestoredTabsLoadOnlyWhenSelected) {
    constexpr int count = 300;
    const auto name = [](int i) { return "t" + std::to_string(i); };
    std::string session = "[";
    for (int i = 0; i < count; ++i) {
        // Tabs ending in 5 go to G and those ending in 6 to H, 30 each of the 300. The first three
        // are pinned, so t3 is the first unpinned tab and no grouped tab is pinned.
        const char* group = i % 10 == 5 ? groupG : i % 10 == 6 ? groupH : nullptr;
        session += (i ? "," : "") + saved(name(i), i < 3, group);
    }
    session += "]";
    storeText("browserSession", session);
    storeText("browserGroups", "[" + group(groupG, "G") + "," + group(groupH, "H") + "]");
    // Only t7 has a visit. It should take its title from there, while t8 has to make do with its
    // host.
    Records::writeList(Defaults::standard(), key("browserVisits"),
                       std::vector<BrowserStore::Visit>{
                           {Uuid::random(), page(name(7)), "Seven", BrowserStore::Clock::now()}});

    auto store = makeStore();
    const auto& tabs = store->tabs.get();
    ASSERT_EQ(tabs.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto& t = *tabs[static_cast<std::size_t>(i)];
        // label() marks a pin but not the selection, so t3 is expected without brackets.
        EXPECT_EQ(label(t), (i < 3 ? "^" : "") + name(i)) << i;
        EXPECT_EQ(groupName(*store, t), i % 10 == 5 ? "G" : i % 10 == 6 ? "H" : "") << i;
    }
    // The first unpinned tab is selected, and it alone has a page.
    const auto selected = tab(*store, "t3");
    EXPECT_EQ(store->activeID.get(), selected->id());
    EXPECT_EQ(std::count_if(tabs.begin(), tabs.end(), [](const auto& t) { return t->hasWebView(); }), 1);
    EXPECT_TRUE(selected->hasWebView());
    EXPECT_TRUE(runMainLoopUntil([&] { return selected->title() == "Page t3"; }, test::patience)) << selected->title();

    // An unloaded tab reads as its saved page: address, the title history
    // holds for it, else its host; not loading, nothing to go back to.
    const auto seven = tab(*store, "t7");
    const auto eight = tab(*store, "t8");
    EXPECT_EQ(seven->url.get(), page("t7"));
    EXPECT_EQ(seven->title(), "Seven");
    EXPECT_EQ(eight->title(), "127.0.0.1");
    EXPECT_FALSE(eight->isLoading.get());
    EXPECT_FALSE(eight->canGoBack.get());
    EXPECT_FALSE(eight->hasWebView());

    // Selecting it loads its page; showing another beside it loads that one.
    store->select(*eight);
    EXPECT_TRUE(eight->hasWebView());
    EXPECT_TRUE(runMainLoopUntil([&] { return eight->title() == "Page t8"; }, test::patience)) << eight->title();
    store->openSideBySide(*seven);
    EXPECT_TRUE(seven->hasWebView());
    EXPECT_TRUE(runMainLoopUntil([&] { return seven->title() == "Page t7"; }, test::patience)) << seven->title();
    // t3, t8 and t7: a tab that has loaded keeps its page when another is selected.
    EXPECT_EQ(std::count_if(tabs.begin(), tabs.end(), [](const auto& t) { return t->hasWebView(); }), 3);

    // The session saved again still holds every tab as it was restored.
    store->changedGroups();
    // Compared inside EXPECT_TRUE, so a failure doesn't print two lists of 300 records.
    EXPECT_TRUE(nlohmann::json::parse(storedText("browserSession")) == nlohmann::json::parse(session));
    EXPECT_EQ(nlohmann::json::parse(storedText("browserGroups")).size(), 2u);

    // Closing an unloaded tab keeps it among the recently closed.
    store->close(*tab(*store, "t10"));
    ASSERT_FALSE(store->closedTabs.get().empty());
    EXPECT_EQ(store->closedTabs.get().back().url, page("t10"));
    EXPECT_EQ(store->tabs.get().size(), static_cast<std::size_t>(count - 1));
}

// A window's store holds its shown tabs back until the window has shown:
// nothing loads, however the selection moves, until the release, which
// loads the tab selected then and no other.
TEST_F(StoreSession, HeldShownTabsLoadOnlyWhenReleased) {
    storeText("browserSession", "[" + saved("a", false) + "," + saved("b", false) + "," + saved("c", false) + "]");
    // The first argument, false, asks for an ordinary store; a private one would not restore the
    // session.
    auto store = makeStore(false, BrowserStore::ShownTabs::holdUntilReleased);
    const auto& tabs = store->tabs.get();
    const auto loaded = [&] {
        return std::count_if(tabs.begin(), tabs.end(), [](const auto& t) { return t->hasWebView(); });
    };
    EXPECT_TRUE(store->holdsShownTabs());
    // A tab can be selected without having a page: a is active while nothing has loaded.
    EXPECT_EQ(store->active(), tab(*store, "a"));
    EXPECT_EQ(loaded(), 0);
    store->select(*tab(*store, "c"));
    // Lets queued work run first, so a load that was only put off would be seen in the count.
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_EQ(loaded(), 0);

    store->releaseShownTabs();
    EXPECT_FALSE(store->holdsShownTabs());
    EXPECT_TRUE(tab(*store, "c")->hasWebView());
    // The one page is c's. a was selected at the start, but the selection had left it before the
    // release.
    EXPECT_EQ(loaded(), 1);
    EXPECT_TRUE(runMainLoopUntil([&] { return tab(*store, "c")->title() == "Page c"; }, test::patience));
    // From then on a tab loads as it shows.
    store->select(*tab(*store, "b"));
    EXPECT_TRUE(tab(*store, "b")->hasWebView());
    // Having been selected while the store held back does not make a load later.
    EXPECT_FALSE(tab(*store, "a")->hasWebView());
}

// Asking an unloaded tab to go to another address loads that one, not its
// saved page; reloading it loads the saved page.
TEST_F(StoreSession, UnloadedTabLoadsWhatItIsAskedFor) {
    storeText("browserSession", "[" + saved("a", false) + "," + saved("b", false) + "," + saved("c", false) + "]");
    auto store = makeStore();
    // a is selected and loads; b and c start without a page, which both halves of the test need.
    const auto b = tab(*store, "b");
    const auto c = tab(*store, "c");
    ASSERT_FALSE(b->hasWebView());
    b->load(page("d"));
    EXPECT_TRUE(runMainLoopUntil([&] { return b->title() == "Page d"; }, test::patience)) << b->title();
    EXPECT_EQ(b->url.get(), page("d"));
    // Loading b by hand, without selecting it, leaves its unloaded neighbour alone.
    EXPECT_FALSE(c->hasWebView());
    // There is no page to reload yet, so the saved address is loaded instead.
    c->reload();
    EXPECT_TRUE(runMainLoopUntil([&] { return c->title() == "Page c"; }, test::patience)) << c->title();
}
