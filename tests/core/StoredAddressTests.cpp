#include "core/StoreFixture.h"

#include "core/Prefs.h"
#include "support/Limits.h"

using namespace orvo;
using namespace orvo::test;

namespace {

// A window whose tabs load pages of the loopback server by the address as
// typed, the way the address notch loads typed text.
class StoredAddresses : public StoreTest {
  protected:
    StoredAddresses() {
        server_.serve("/p", 200, "text/html", "<html><head><title>P</title></head><body>p</body></html>");
        server_.serve("/css", 200, "text/html",
                      "<html><head><title>Fonts</title></head><body>f</body></html>");
    }

    // Types the text into the active tab and waits until its visit is
    // recorded, or, where none is to come, until its page has finished.
    void type(BrowserStore& store, const std::string& text, bool recorded = true) {
        int writes = 0;
        auto counting = store.visits.signalChanged().connect([&] { ++writes; });
        auto tab = store.active();
        const int loadsBefore = loads_;
        auto finishedLoads = tab->isLoading.signalChanged().connect([&] {
            if (!tab->isLoading.get())
                ++loads_;
        });
        store.open(text, false);
        if (recorded)
            EXPECT_TRUE(runMainLoopUntil([&] { return writes > 0; }, test::patience)) << text.substr(0, 80);
        else
            EXPECT_TRUE(runMainLoopUntil([&] { return loads_ > loadsBefore; }, test::patience)) << text.substr(0, 80);
        EXPECT_TRUE(test::runPendingWork());
        counting.disconnect();
        finishedLoads.disconnect();
    }

    // The text as the stored JSON writes it.
    static std::string json(std::string text) {
        for (auto at = text.find('/'); at != std::string::npos; at = text.find('/', at + 2))
            text.replace(at, 1, "\\/");
        return text;
    }

    int loads_ = 0;
};

}  // namespace

// The engine reports these addresses with the characters the web leaves as
// they are; typed, each loads (no search), and the page gets its address, a
// visit, Back and a place in the saved session.
TEST_F(StoredAddresses, PagesWhoseAddressesHoldWhatTheWebLeavesUnescaped) {
    const char* paths[] = {
        "/css?family=Roboto|Open+Sans", "/p?d=100%", "/p?q={a}^b|c", "/p?x=%zz&y=%4", "/p#{x}|^100%",
    };
    auto store = makeStore();
    ASSERT_TRUE(store->active());
    type(*store, page("a").absoluteString());
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const std::string address = server_.url(path);
        ASSERT_EQ(BrowserStore::resolve(address).value_or(page("b")).absoluteString(), address);
        type(*store, address);
        auto tab = store->active();
        ASSERT_TRUE(tab->url.get());
        EXPECT_EQ(tab->url.get()->absoluteString(), address);
        EXPECT_FALSE(tab->isNewTab());
        EXPECT_TRUE(runMainLoopUntil([&] { return tab->canGoBack.get(); }, test::patience));
        ASSERT_FALSE(store->visits.get().empty());
        EXPECT_EQ(store->visits.get().back().url.absoluteString(), address);
        EXPECT_NE(storedVisitText().find(address + "\n"), std::string::npos);
        EXPECT_NE(storedText("browserSession").find(json(address) + "\""), std::string::npos);
        type(*store, page("a").absoluteString());
    }
}

TEST_F(StoredAddresses, AddressesPastTheLimitAreNeitherRecordedNorSaved) {
    struct Case {
        std::size_t length;
        bool kept;
    };
    const Case cases[] = {{BrowserStore::storedAddressLimit, true},
                          {BrowserStore::storedAddressLimit + 1, false},
                          {1'000'000, false}};
    auto store = makeStore();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        store->clearHistory(std::nullopt);
        type(*store, page("a").absoluteString());
        std::string address = server_.url("/p#");
        address += std::string(c.length - address.size(), 'x');
        ASSERT_EQ(address.size(), c.length);
        const auto before = store->visits.get().size();
        type(*store, address, c.kept);
        auto tab = store->active();
        ASSERT_TRUE(tab->url.get());
        EXPECT_EQ(tab->url.get()->absoluteString().size(), c.length);
        EXPECT_EQ(store->visits.get().size(), before + (c.kept ? 1 : 0));
        EXPECT_EQ(storedVisitText().find(std::string(600, 'x')) != std::string::npos, c.kept);
        // The visit's save rewrites the session; a later one must leave the long address out too.
        store->togglePin(*tab);
        store->togglePin(*tab);
        EXPECT_EQ(storedText("browserSession").find(std::string(600, 'x')) != std::string::npos, c.kept);
    }
    EXPECT_LT(storedVisitText().size(), 3 * BrowserStore::storedAddressLimit);
}

// A title is kept to its first 4096 user-perceived characters, never cut
// inside one.
TEST_F(StoredAddresses, StoredTitlesAreCutAtACharacter) {
    const std::string accent = "e\xCC\x81";  // "e" and a combining acute: one character
    struct Case {
        std::string title;
        std::string stored;
    };
    const Case cases[] = {
        {"Short", "Short"},
        {std::string(4096, 'a'), std::string(4096, 'a')},
        {std::string(4095, 'a') + accent + "bbb", std::string(4095, 'a') + accent},
        {std::string(4096, 'a') + accent, std::string(4096, 'a')},
        {std::string(300'000, 'z'), std::string(4096, 'z')},
        {std::string(200'000, 'a') + accent, std::string(4096, 'a')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserStore::storedTitle(c.title), c.stored) << c.title.size();

    // On the real paths: a page that gives itself a title of 300,000
    // characters (the engine reports only its start), and an import.
    server_.serve(
        "/long", 200, "text/html",
        "<html><head><script>document.title = 'a'.repeat(300000);</script></head><body>x</body></html>");
    auto store = makeStore();
    type(*store, server_.url("/long"));
    ASSERT_FALSE(store->visits.get().empty());
    const std::string& title = store->visits.get().back().title;
    EXPECT_FALSE(title.empty());
    EXPECT_LE(title.size(), BrowserStore::storedTitleLimit);
    EXPECT_EQ(title.find_first_not_of('a'), std::string::npos);

    const BrowserStore::Visit incoming{Uuid::random(), page("i"),
                                       std::string(4095, 'a') + accent + std::string(300'000, 'b'),
                                       BrowserStore::Clock::now()};
    ASSERT_EQ(BrowserStore::importVisits({incoming}, profile_), 1);
    const auto stored = storedVisits();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().title, std::string(4095, 'a') + accent);
    EXPECT_LT(storedVisitText().size(), 3 * BrowserStore::storedTitleLimit);
}

// The user name and password of an address stay out of history and the
// saved session; the page still loads with them.
TEST_F(StoredAddresses, UserInfoIsNotStored) {
    const std::pair<std::string, std::string> cases[] = {
        {"user:secret@", "/p?q=1"},
        {"only-user@", "/css"},
        {":secret@", "/p#f"},
    };
    auto store = makeStore();
    for (const auto& [userInfo, path] : cases) {
        SCOPED_TRACE(userInfo);
        type(*store, page("a").absoluteString());
        const std::string bare = server_.url(path);
        std::string typed = bare;
        typed.insert(typed.find("//") + 2, userInfo);
        type(*store, typed);
        ASSERT_FALSE(store->visits.get().empty());
        EXPECT_EQ(store->visits.get().back().url.absoluteString(), bare);
        const std::string session = storedText("browserSession");
        EXPECT_EQ(session.find(userInfo), std::string::npos);
        EXPECT_NE(session.find(json(bare) + "\""), std::string::npos);
        const std::string visits = storedVisitText();
        EXPECT_EQ(visits.find(userInfo), std::string::npos);
        EXPECT_NE(visits.find(bare + "\n"), std::string::npos);
    }
    // A session restored from the store loads the bare address.
    auto next = makeStore();
    ASSERT_FALSE(next->tabs.get().empty());
    for (const auto& tab : next->tabs.get()) {
        ASSERT_TRUE(tab->url.get());
        EXPECT_EQ(tab->url.get()->user(), std::nullopt);
    }
}
