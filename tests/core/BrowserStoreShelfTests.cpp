/*
 * Checks the shelf of parked tabs: parking closes a tab and puts its entry at the front of a list,
 * and unparking opens an entry again as a selected tab at the end of the strip. Tests lay out tabs
 * from a short string, where brackets mark the selected tab and + a new-tab page, then compare the
 * strip, the shelf in memory and the list stored under browserShelf. Stores made in one test share
 * that stored list, which stands for two windows of a profile or a restart. The later tests cover
 * the reader, whose state names one tab by id together with its article.
 */
#include "core/PageEvaluation.h"
#include "core/StoreFixture.h"
#include "support/Limits.h"

using namespace orvo;
using namespace orvo::test;

namespace {

class StoreShelf : public StoreTest {
  protected:
    // Joins the paths in list order without their leading slash, so page a parked before page b
    // reads "b a". An empty list gives an empty string.
    static std::string shelfOf(const std::vector<BrowserStore::Parked>& list) {
        std::string out;
        for (const auto& entry : list)
            out += (out.empty() ? "" : " ") + entry.url.percentEncodedPath().substr(1);
        return out;
    }
    // Reads the list afresh from the defaults, so a change that a store made in memory but did not
    // write shows up as a difference.
    std::string storedShelf() const {
        return shelfOf(Records::readList<BrowserStore::Parked>(Defaults::standard(), key("browserShelf")));
    }
};

}  // namespace

TEST_F(StoreShelf, ParkingANewTabPageDoesNothing) {
    auto store = makeStore();
    build(*store, "a [+]");
    store->park(*tab(*store, "+"));
    EXPECT_EQ(strip(*store), "a [+]");
    EXPECT_TRUE(store->shelf.get().empty());
    EXPECT_EQ(storedText("browserShelf"), "(none)");
}

TEST_F(StoreShelf, ParkPutsNewestFirstAndClosesTheTab) {
    auto store = makeStore();
    build(*store, "a [b] c");
    // The entry takes its title from the tab at the moment of parking, so the page must have
    // reported it by then.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab(*store, "a")->title() == "Page a"; }, test::patience));
    store->park(*tab(*store, "a"));
    store->park(*tab(*store, "b"));
    EXPECT_EQ(strip(*store), "[c]");
    EXPECT_EQ(shelfOf(store->shelf.get()), "b a");
    EXPECT_EQ(storedShelf(), "b a");
    // Index 1 is a, because b was parked later and went in front of it.
    EXPECT_EQ(store->shelf.get()[1].title, "Page a");
    EXPECT_EQ(store->closedTabs.get().size(), 2u);
    const auto json = nlohmann::json::parse(storedText("browserShelf"));
    EXPECT_EQ(json[0]["url"], page("b").absoluteString());
}

TEST_F(StoreShelf, UnparkOpensASelectedTabAtTheEnd) {
    auto store = makeStore();
    build(*store, "a [b] c");
    // Pairs b with c. Parking a touches neither, so the empty pair below comes from selecting the
    // unparked tab.
    store->toggleSideBySide();
    store->park(*tab(*store, "a"));
    store->unpark(store->shelf.get().front());
    ASSERT_TRUE(runMainLoopUntil([&] { return store->tabs.get().back()->url.get().has_value(); }, test::patience));
    EXPECT_EQ(strip(*store), "b c [a]");
    EXPECT_EQ(pair(*store), "");
    EXPECT_TRUE(store->shelf.get().empty());
    EXPECT_EQ(storedShelf(), "");
}

TEST_F(StoreShelf, TwoWindowsOfAProfileKeepEachOthersShelf) {
    auto first = makeStore();
    auto second = makeStore();
    build(*first, "[a] b");
    build(*second, "[c] d");
    first->park(*tab(*first, "a"));
    second->park(*tab(*second, "c"));
    // The second store was made before a was parked, yet its write puts c in front of a instead of
    // replacing the list.
    EXPECT_EQ(storedShelf(), "c a");
    EXPECT_EQ(shelfOf(second->shelf.get()), "c a");

    // What one window takes off the shelf does not come back from the other.
    second->unpark(second->shelf.get()[1]);
    // The call above took off a, at index 1 of "c a". The first store parked a itself, so writing
    // back its own old copy here would give "b a" or "b c a".
    first->park(*tab(*first, "b"));
    EXPECT_EQ(storedShelf(), "b c");
    EXPECT_EQ(shelfOf(first->shelf.get()), "b c");
}

TEST_F(StoreShelf, ShelfIsRestoredAndUnreadableOneReadsAsEmpty) {
    {
        // This store is gone at the end of the block, so the next one can know the shelf only from
        // what was stored.
        auto store = makeStore();
        build(*store, "[a] b");
        store->park(*tab(*store, "a"));
    }
    EXPECT_EQ(shelfOf(makeStore()->shelf.get()), "a");
    // Valid JSON whose entry lacks a url: the list reads as empty, and the next park starts it
    // anew.
    storeText("browserShelf", "[{\"id\":\"x\"}]");
    auto store = makeStore();
    EXPECT_TRUE(store->shelf.get().empty());
    store->park(*store->active());  // the restored tab b
    EXPECT_EQ(storedShelf(), "b");
}

TEST_F(StoreShelf, ReaderArticleMatchesItsTabAndPage) {
    auto store = makeStore();
    build(*store, "[a] b");
    auto a = tab(*store, "a");
    const ReaderArticle article{page("a"), "Title", "127.0.0.1", {{Uuid::random(), "p", "Text"}}, 3};
    store->reader.set(BrowserStore::Reader{a->id(), article});
    EXPECT_EQ(store->readerArticle(*a), article);
    EXPECT_FALSE(store->readerArticle(*tab(*store, "b")));

    // Another page in the same tab shows the page again; coming back shows the reader.
    webkit_web_view_load_uri(a->webView().view(), page("c").absoluteString().c_str());
    ASSERT_TRUE(runMainLoopUntil([&] { return a->url.get() == page("c"); }, test::patience));
    // The reader state is still set. Only the article's url no longer equals the tab's, which is
    // why going back is enough to show it again.
    EXPECT_FALSE(store->readerArticle(*a));
    webkit_web_view_load_uri(a->webView().view(), page("a").absoluteString().c_str());
    ASSERT_TRUE(runMainLoopUntil([&] { return a->url.get() == page("a"); }, test::patience));
    EXPECT_EQ(store->readerArticle(*a), article);
}

TEST_F(StoreShelf, ToggleReaderClearsTheTabsArticleAndLeavesOthersAlone) {
    auto store = makeStore();
    build(*store, "[a] b");
    const ReaderArticle article{page("b"), "Title", "127.0.0.1", {}, 1};
    store->reader.set(BrowserStore::Reader{tab(*store, "b")->id(), article});

    // On a page without an article the toggle asks for one, gets none and
    // leaves the state as it was.
    store->toggleReader();
    // The page answers a later script after the toggle's question.
    ASSERT_EQ(evaluatePageJson(store->active()->webView().view(), "1"), "1") << "the page never answered";
    // The toggle's answer may still be queued on this loop. Without running it, the checks below
    // could pass before the toggle was done.
    ASSERT_TRUE(test::runPendingWork());
    ASSERT_TRUE(store->reader.get());
    EXPECT_EQ(store->reader.get()->tab, tab(*store, "b")->id());

    // On the reader's own tab the toggle clears it, whatever page it shows now.
    store->select(*tab(*store, "b"));
    // The tab's url now differs from the article's, so the toggle has to go by the tab id alone.
    webkit_web_view_load_uri(store->active()->webView().view(), page("c").absoluteString().c_str());
    ASSERT_TRUE(runMainLoopUntil([&] { return store->active()->url.get() == page("c"); }, test::patience));
    store->toggleReader();
    EXPECT_FALSE(store->reader.get());
}

TEST_F(StoreShelf, ToggleReaderOnANewTabPageDoesNothing) {
    auto store = makeStore();
    const ReaderArticle article{page("x"), "Title", "", {}, 1};
    // The state belongs to this very tab, so a toggle that compared ids first would clear it.
    store->reader.set(BrowserStore::Reader{store->active()->id(), article});
    store->toggleReader();
    // A new tab page has no page to ask: all there is to do runs on this loop.
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_TRUE(store->reader.get());
}

TEST_F(StoreShelf, ToggleReaderOnAnArticleStoresItForTheTab) {
    server_.serve("/article", 200, "text/html",
                  "<html><head><title>Story</title></head><body><article><h1>Story</h1><p>" +
                      std::string(700, 'a') + "</p></article></body></html>");
    auto store = makeStore();
    auto tab = store->newTab(*Url::parse(server_.url("/article")), true);
    ASSERT_TRUE(finished(*tab));
    store->toggleReader();
    ASSERT_TRUE(runMainLoopUntil([&] { return store->reader.get().has_value(); }, test::patience));
    EXPECT_EQ(store->reader.get()->tab, tab->id());
    const auto article = store->readerArticle(*tab);
    ASSERT_TRUE(article);
    EXPECT_EQ(article->title, "Story");
    EXPECT_EQ(article->site, "127.0.0.1");
    // Only the paragraph is a block; the h1, whose text equals the title, is not among them.
    ASSERT_EQ(article->blocks.size(), 1u);
    EXPECT_EQ(article->blocks[0].text, std::string(700, 'a'));

    // A second toggle on the same tab leaves the reader.
    store->toggleReader();
    EXPECT_FALSE(store->reader.get());
}
