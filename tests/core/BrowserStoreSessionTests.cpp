#include "core/StoreFixture.h"

#include "core/BookmarkStore.h"

using namespace orvo;
using namespace orvo::test;

namespace {

constexpr const char* groupG = "6A1F0C52-3B1E-4C3A-9F0E-1D2C3B4A5F60";
constexpr const char* groupH = "0B5E2D7A-8C9F-4E1D-A2B3-C4D5E6F70819";

class StoreSession : public StoreTest {
  protected:
    void SetUp() override {
        Defaults::standard().remove("restoreTabs");
        Defaults::standard().remove("blockTrackers");
    }
    void TearDown() override { Defaults::standard().remove("restoreTabs"); }

    std::string saved(const std::string& name, bool pinned, const char* group = nullptr) {
        std::string text =
            "{\"url\":\"" + page(name).absoluteString() + "\",\"pinned\":" + (pinned ? "true" : "false");
        if (group)
            text += std::string(",\"group\":\"") + group + "\"";
        return text + "}";
    }
    static std::string group(const char* id, const char* name) {
        return std::string("{\"id\":\"") + id + "\",\"name\":\"" + name +
               "\",\"color\":2,\"collapsed\":true}";
    }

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
    storeText("browserSession", "[" + saved("a", true) + "," + saved("b", true) + "]");
    auto store = makeStore();
    EXPECT_EQ(strip(*store), "[^a] ^b");
}

TEST_F(StoreSession, TabOfAMissingGroupComesBackUngrouped) {
    storeText("browserSession", "[" + saved("a", false, groupH) + "]");
    storeText("browserGroups", "[" + group(groupG, "G") + "]");
    auto store = makeStore();
    EXPECT_EQ(strip(*store), "[a]");
    EXPECT_FALSE(tab(*store, "a")->groupID.get());
    EXPECT_TRUE(store->groups.get().empty());
}

TEST_F(StoreSession, UnreadableSessionOpensANewTabPageAndIsOverwritten) {
    const std::string badSessions[] = {
        "not json",
        "{\"url\":\"x\"}",
        "[" + saved("a", false) + ",{\"url\":\"" + page("b").absoluteString() +
            "\"}]",  // one without "pinned"
        "[{\"url\":\"https://a.example/\",\"pinned\":false,\"group\":\"not-a-uuid\"}]",
    };
    for (const auto& bad : badSessions) {
        storeText("browserSession", bad);
        auto store = makeStore();
        EXPECT_EQ(strip(*store), "[+]") << bad;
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
    EXPECT_EQ(nlohmann::json::parse(storedText("browserSession")),
              nlohmann::json::parse("[" + saved("p", true) + "," + saved("a", false) + "]"));
    EXPECT_NE(storedText("browserSession").find("http:\\/\\/127.0.0.1"), std::string::npos);
}

TEST_F(StoreSession, PrivateStoreReadsAndWritesNothing) {
    storeText("browserSession", "[" + saved("a", false) + "]");
    storeText("browserShelf", "[{\"id\":\"" + std::string(groupH) +
                                  "\",\"url\":\"https:\\/\\/s.example\\/\",\"title\":\"S\"}]");
    const auto session = storedText("browserSession");
    const auto shelf = storedText("browserShelf");
    std::vector<std::string> changedKeys;
    auto connection =
        Defaults::standard().signalChanged().connect([&](const std::string& k) { changedKeys.push_back(k); });

    auto store = makeStore(true);
    EXPECT_EQ(strip(*store), "[+]");
    EXPECT_TRUE(store->shelf.get().empty());
    EXPECT_TRUE(store->visits.get().empty());
    auto a = open(*store, "a", true);
    ASSERT_TRUE(runMainLoopUntil([&] { return !a->isLoading.get() && a->title() == "Page a"; }, 30s))
        << a->title() << " " << a->isLoading.get() << " " << a->progress.get();
    store->newGroup(*a);
    store->park(*a);
    store->unpark(store->shelf.get().front());
    store->clearHistory(std::nullopt);
    connection.disconnect();

    EXPECT_TRUE(changedKeys.empty());
    EXPECT_EQ(storedText("browserSession"), session);
    EXPECT_EQ(storedText("browserShelf"), shelf);
    EXPECT_TRUE(store->visits.get().empty());
    EXPECT_EQ(&store->bookmarks(), &BookmarkStore::store(profile_));
}

TEST_F(StoreSession, KeysAreTheProfilesOwn) {
    auto store = makeStore();
    build(*store, "[a]");
    EXPECT_NE(storedText("browserSession"), "(none)");
    EXPECT_TRUE(Defaults::standard().contains("browserSession." + profile_.id.string()));

    profile_ = Profile::makePersonal();
    Defaults::standard().remove("browserSession");
    auto personal = makeStore();
    build(*personal, "[b]");
    EXPECT_TRUE(Defaults::standard().contains("browserSession"));
}

TEST_F(StoreSession, TwoWindowsOfAProfileRestoreTheSameTabsAndTheLastWriterWins) {
    storeText("browserSession", "[" + saved("a", false) + "," + saved("b", false) + "]");
    auto first = makeStore();
    auto second = makeStore();
    EXPECT_EQ(strip(*first), "[a] b");
    EXPECT_EQ(strip(*second), "[a] b");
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
    auto watch =
        Defaults::standard().signalChanged().connect([&](const std::string& k) { written.push_back(k); });
    const auto writes = [&](const std::string& base) {
        return std::count(written.begin(), written.end(), key(base));
    };

    auto store = makeStore();
    EXPECT_EQ(writes("browserSession"), 1);  // the restore writes it once
    written.clear();
    // Both restored pages finish and are recorded; neither changes the session.
    ASSERT_TRUE(runMainLoopUntil([&] { return store->visits.get().size() == 2; }, 30s));
    EXPECT_EQ(writes("browserVisits"), 2);
    EXPECT_EQ(writes("browserSession"), 0);
    EXPECT_EQ(writes("browserGroups"), 0);

    // A new tab changes the session, which is written at once; its visit then
    // changes nothing more.
    written.clear();
    open(*store, "c");
    EXPECT_EQ(writes("browserSession"), 1);
    EXPECT_EQ(writes("browserGroups"), 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return store->visits.get().size() == 3; }, 30s));
    EXPECT_EQ(writes("browserSession"), 1);
    EXPECT_EQ(nlohmann::json::parse(storedText("browserSession")),
              nlohmann::json::parse("[" + saved("a", false) + "," + saved("b", false, groupG) + "," +
                                    saved("c", false) + "]"));

    // Renaming the group leaves the session as this store wrote it; once
    // another writer has changed the key, it is written again all the same.
    store->rename(store->groups.get().front(), "H");
    EXPECT_EQ(writes("browserSession"), 1);
    EXPECT_EQ(writes("browserGroups"), 1);
    storeText("browserSession", "[]");
    written.clear();
    store->rename(store->groups.get().front(), "I");
    EXPECT_EQ(writes("browserSession"), 1);
    EXPECT_EQ(writes("browserGroups"), 1);
    EXPECT_EQ(nlohmann::json::parse(storedText("browserSession")).size(), 3u);
    watch.disconnect();
}

TEST_F(StoreSession, UserAgentEndsWithTheSafariVersion) {
    auto store = makeStore();
    const std::string agent = webkit_settings_get_user_agent(store->configuration().settings());
    EXPECT_TRUE(agent.ends_with(" Version/26.0 Safari/605.1.15")) << agent;
    EXPECT_EQ(BrowserStore::safariVersion(), "26.0");
}
