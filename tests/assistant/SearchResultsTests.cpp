/*
 * Checks how search results are read out of a live results page in a web view. Fixture pages are
 * served under the engines' real addresses, which the fixture routes to the loopback server, so
 * the reader sees the host it would see in use. The page is loaded first, then read through a
 * callback, and the rows are compared with the results the page was built from. The last test
 * feeds JSON straight to the row parser and needs no tab.
 */
#include <gtest/gtest.h>

#include "assistant/SearchFixtures.h"
#include "assistant/SearchResults.h"
#include "core/TabFixture.h"
#include "support/Limits.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

class SearchResultsTest : public test::TabFixture {
  protected:
    // Loads an address of any host, which reaches the loopback server.
    void loadAnywhere(BrowserTab& tab, const std::string& address) {
        // The address has to be compared as well as the loading flag, because a reused tab may
        // still show the page before. An assertion in this helper leaves only the helper, not the
        // test that called it.
        tab.load(*Url::parse(address));
        ASSERT_TRUE(waitUntil([&] {
            return !tab.isLoading.get() && tab.url.get() && tab.url.get()->absoluteString() == address;
        })) << address;
    }

    // Turns the callback into a return value by running the loop until it has fired. The optional
    // tells "not called yet" from "called with no rows", and a timeout records a failure and
    // returns an empty list.
    std::vector<SearchResults::Row> read(BrowserTab& tab) {
        std::optional<std::vector<SearchResults::Row>> rows;
        SearchResults::read(tab, [&](std::vector<SearchResults::Row> read) { rows = std::move(read); });
        EXPECT_TRUE(waitUntil([&] { return rows.has_value(); }, test::patience));
        return rows.value_or(std::vector<SearchResults::Row>{});
    }
};

}  // namespace

TEST_F(SearchResultsTest, ReadsEachEnginesResults) {
    routeAllHostsToServer();
    auto& tab = makeTab();
    struct Case {
        Prefs::Engine engine;
        const char* address;
        const char* path;
        bool cites;
    };
    const Case cases[] = {
        {Prefs::Engine::google, "http://www.google.com/search?q=cats", "/search", true},
        {Prefs::Engine::bing, "http://www.bing.com/search?q=cats", "/search", true},
        {Prefs::Engine::duckduckgo, "http://duckduckgo.com/?q=cats", "/", false},
        {Prefs::Engine::ecosia, "http://www.ecosia.org/search?q=cats", "/search", true},
    };
    // One tab goes through all four engines. Three of them share the path "/search", so the page
    // is served anew in each round before it is loaded.
    for (const auto& c : cases) {
        const std::vector<test::FixtureResult> results = {
            {"Cats at home", "https://cats.example/home", "Cats sleep a lot.", "https://cats.example"},
            {"Wild cats", "https://wild.example/cats?x=1", "Lions are cats too.", "https://wild.example"},
        };
        server.serve(c.path, 200, "text/html; charset=utf-8", test::resultsPage(c.engine, results));
        loadAnywhere(tab, c.address);
        const auto rows = read(tab);
        ASSERT_EQ(rows.size(), 2u) << c.address;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].title, results[i].title) << c.address;
            EXPECT_EQ(rows[i].url.absoluteString(), results[i].link) << c.address;
            // Only containment is checked, so a snippet may carry other text of its result, but
            // the title must not be repeated in it.
            EXPECT_NE(rows[i].snippet.find(results[i].snippet), std::string::npos) << rows[i].snippet;
            EXPECT_EQ(rows[i].snippet.find(results[i].title), std::string::npos) << rows[i].snippet;
            if (c.cites) {
                ASSERT_TRUE(rows[i].shown.has_value()) << c.address;
                EXPECT_EQ(rows[i].shown->absoluteString(), results[i].shown) << c.address;
            } else {
                EXPECT_FALSE(rows[i].shown.has_value()) << c.address;
            }
        }
    }
}

TEST_F(SearchResultsTest, KeepsRedirectLinksAndDropsEnginePagesAndDuplicates) {
    routeAllHostsToServer();
    auto& tab = makeTab();
    // Five of the eleven go: the preferences page, the maps subdomain, the script link, the second
    // notgoogle.com and the relative link. The engine's own "/url" link stays because it leads on
    // to a result, and "notgoogle.com" stays although its name ends like the engine's host. A link
    // to bing.com is kept on a Google page.
    const std::vector<test::FixtureResult> results = {
        {"Through the engine", "http://www.google.com/url?q=https://a.example/", "one", ""},
        {"Engine settings", "http://www.google.com/preferences", "two", ""},
        {"Engine maps", "https://maps.google.com/place", "three", ""},
        {"Bing jump", "https://www.bing.com/goto?u=x", "four", ""},
        {"Not the engine", "https://notgoogle.com/", "five", ""},
        {"Blog", "https://googleblog.example/post", "six", ""},
        {"Script", "javascript:void(0)", "seven", ""},
        {"Same again", "https://notgoogle.com/", "eight", ""},
        {"Relative", "/local/page", "nine", ""},
        {"Extra one", "https://e1.example/", "ten", ""},
        {"Extra two", "https://e2.example/", "eleven", ""},
    };
    server.serve("/search", 200, "text/html; charset=utf-8",
                 test::resultsPage(Prefs::Engine::google, results));
    loadAnywhere(tab, "http://www.google.com/search?q=dogs");
    const auto rows = read(tab);
    std::vector<std::string> links;
    for (const auto& row : rows)
        links.push_back(row.url.absoluteString());
    // The relative link resolves against the results page's own host, so it
    // is an engine page; six rows at most.
    EXPECT_EQ(links, (std::vector<std::string>{"http://www.google.com/url?q=https://a.example/",
                                               "https://www.bing.com/goto?u=x", "https://notgoogle.com/",
                                               "https://googleblog.example/post", "https://e1.example/",
                                               "https://e2.example/"}));
}

TEST_F(SearchResultsTest, CutsSnippetsWithoutBreakingTheList) {
    routeAllHostsToServer();
    auto& tab = makeTab();
    // 359 units, then an emoji (two units) across the 360th; a title with a
    // lone surrogate set by the page's own script.
    const std::string snippet = std::string(359, 'a') + "\xF0\x9F\x90\x88" + "tail";
    const std::vector<test::FixtureResult> results = {
        {"Long", "https://long.example/", snippet, ""},
        {"Lone", "https://lone.example/", "short", ""},
    };
    // The script is placed after the list, so both headings exist when it runs. The doubled
    // backslash leaves the escape for JavaScript to read, which puts half a surrogate pair into
    // the second title.
    const std::string script =
        "<script>document.querySelectorAll('h3')[1].textContent = 'Lone \\uD83D half';</script>";
    server.serve("/search", 200, "text/html; charset=utf-8",
                 test::resultsPage(Prefs::Engine::google, results, script));
    loadAnywhere(tab, "http://www.google.com/search?q=cut");
    const auto rows = read(tab);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].snippet, std::string(359, 'a'));
    // The lone surrogate has no UTF-8 form and arrives as the replacement character U+FFFD,
    // without spoiling the other row.
    EXPECT_EQ(rows[1].title, "Lone \xEF\xBF\xBD half");
}

TEST(SearchResultsRows, ReadsOnlyWellFormedRows) {
    // Three of the seven entries survive. An empty title, a missing third item, a link that does
    // not parse or an entry that is not a list drops the row, while a snippet of the wrong type
    // just becomes empty.
    const auto rows = SearchResults::rows(R"([
        ["Title", "https://a.example/", "snip", "https://shown.example/x"],
        ["", "https://empty-title.example/", "s"],
        ["Short", "https://short.example/"],
        ["Bad link", "not a url with spaces", "s"],
        ["No snippet", "https://b.example/", 7, ""],
        "not a list",
        ["No shown", "https://c.example/", "s", 3]
    ])");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].shown->absoluteString(), "https://shown.example/x");
    EXPECT_EQ(rows[1].title, "No snippet");
    EXPECT_EQ(rows[1].snippet, "");
    EXPECT_FALSE(rows[1].shown.has_value());
    EXPECT_EQ(rows[2].title, "No shown");
    // An object instead of a list, or JSON that breaks off, gives no rows at all.
    EXPECT_TRUE(SearchResults::rows("{}").empty());
    EXPECT_TRUE(SearchResults::rows("[[\"broken\"").empty());
}
