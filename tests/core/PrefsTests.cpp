/*
 * Checks how search preferences are read from the stored defaults and how search URLs are built
 * and recognised again. The fixture tests write raw values into the process's standard defaults,
 * then ask Prefs for the engine, a URL or a boolean, so they share that store and rely on it being
 * cleared before each test. The engine table and the recognition of results pages are checked
 * against fixed cases that store nothing.
 */
#include <gtest/gtest.h>

#include "core/Prefs.h"
#include "platform/Defaults.h"

using namespace orvo;

namespace {

class PrefsTest : public testing::Test {
  protected:
    // Runs before each fixture test, so a value left by an earlier one cannot stand in for the
    // missing key that the default cases need.
    void SetUp() override {
        for (const char* key : {"searchEngine", "restoreTabs", "blockTrackers"})
            defaults().remove(key);
    }
    static Defaults& defaults() { return Defaults::standard(); }
};

}  // namespace

TEST_F(PrefsTest, EngineFromStoredValue) {
    struct Case {
        std::optional<Defaults::Value> stored;
        Prefs::Engine expected;
    };
    // Raw values match by exact case: "bing" selects Bing, while "Bing" falls back to Google, as
    // do an unknown name, a missing key and a value that is not a string.
    const Case cases[] = {
        {std::nullopt, Prefs::Engine::google},
        {Defaults::Value{std::string("duckduckgo")}, Prefs::Engine::duckduckgo},
        {Defaults::Value{std::string("bing")}, Prefs::Engine::bing},
        {Defaults::Value{std::string("ecosia")}, Prefs::Engine::ecosia},
        {Defaults::Value{std::string("Google")}, Prefs::Engine::google},
        {Defaults::Value{std::string("Bing")}, Prefs::Engine::google},
        {Defaults::Value{std::string("yahoo")}, Prefs::Engine::google},
        {Defaults::Value{std::int64_t{2}}, Prefs::Engine::google},
    };
    // One test walks all the cases, which works only while engine() reads the store anew on each
    // call.
    for (const auto& c : cases) {
        if (c.stored)
            defaults().set("searchEngine", *c.stored);
        else
            defaults().remove("searchEngine");
        EXPECT_EQ(Prefs::engine(), c.expected);
    }
}

TEST_F(PrefsTest, SearchUrlPerEngine) {
    struct Case {
        const char* engine;
        const char* expected;
    };
    const Case cases[] = {
        {"google", "https://www.google.com/search?q=orvo%20browser"},
        {"duckduckgo", "https://duckduckgo.com/?q=orvo%20browser"},
        {"bing", "https://www.bing.com/search?q=orvo%20browser"},
        {"ecosia", "https://www.ecosia.org/search?q=orvo%20browser"},
    };
    // The space in the query has to come out as %20, and the text as the URL's single query item.
    for (const auto& c : cases) {
        defaults().setString("searchEngine", c.engine);
        auto url = Prefs::searchURL("orvo browser");
        ASSERT_TRUE(url) << c.engine;
        EXPECT_EQ(url->absoluteString(), c.expected);
        EXPECT_EQ(url->queryItems().size(), 1u);
    }
}

TEST_F(PrefsTest, SearchTextComesBackUnchanged) {
    // Each text holds characters that could break a query: an unescaped & in "a&b=c" would split
    // it into two items, and a # would start the fragment. Empty text still yields one item, with
    // an empty value.
    for (std::string text :
         {"c++", "a&b=c", "C# #tags", "50% off? yes", "naïve — 日本語", "", "  padded  ", "a+b", "x/y:z@w"}) {
        auto url = Prefs::searchURL(text);
        ASSERT_TRUE(url) << text;
        auto items = url->queryItems();
        ASSERT_EQ(items.size(), 1u) << text;
        EXPECT_EQ(items[0].name, "q");
        EXPECT_EQ(items[0].value, text);
    }
}

TEST_F(PrefsTest, BoolReadsStoredValueElseDefault) {
    EXPECT_TRUE(Prefs::boolean("blockTrackers", true));
    EXPECT_FALSE(Prefs::boolean("blockTrackers", false));
    defaults().setBool("blockTrackers", false);
    EXPECT_FALSE(Prefs::boolean("blockTrackers", true));
    // A stored integer counts as a boolean: 3 reads as true even though the default passed is
    // false.
    defaults().setInteger("blockTrackers", 3);
    EXPECT_TRUE(Prefs::boolean("blockTrackers", false));
    defaults().setString("blockTrackers", "no");  // not a Bool: the default applies
    EXPECT_TRUE(Prefs::boolean("blockTrackers", true));
    defaults().remove("blockTrackers");
    EXPECT_TRUE(Prefs::boolean("blockTrackers", true));
}

TEST(PrefsEngine, RawValuesAndNames) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"google", "Google"}, {"duckduckgo", "DuckDuckGo"}, {"bing", "Bing"}, {"ecosia", "Ecosia"}};
    // Has to stop the test on a mismatch, since the loop indexes both lists by the same `i`; the
    // order of the engines is checked with it.
    ASSERT_EQ(Prefs::allEngines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Prefs::rawValue(Prefs::allEngines[i]), expected[i].first);
        EXPECT_EQ(Prefs::name(Prefs::allEngines[i]), expected[i].second);
        EXPECT_EQ(Prefs::engineFromRawValue(expected[i].first), Prefs::allEngines[i]);
    }
    // Display names are not accepted in place of raw values.
    EXPECT_EQ(Prefs::engineFromRawValue("DuckDuckGo"), std::nullopt);
    EXPECT_EQ(Prefs::engineFromRawValue(""), std::nullopt);
}

TEST_F(PrefsTest, SearchQueryRecognisesResultsPages) {
    struct Case {
        const char* url;  // nullptr: no URL
        std::optional<Prefs::SearchQuery> expected;
    };
    using E = Prefs::Engine;
    // The host matches in any letter case and with subdomains, but not as a mere suffix:
    // news.google.com counts, notgoogle.com does not. Google, Bing and Ecosia are recognised at
    // /search, DuckDuckGo at any path. The key must be a lowercase q with a value, and the first
    // one wins: q=first&q=second gives "first".
    const Case cases[] = {
        {"https://www.google.com/search?q=orvo+browser", Prefs::SearchQuery{E::google, "orvo browser"}},
        {"https://www.google.com/search?q=c%2B%2B", Prefs::SearchQuery{E::google, "c  "}},
        {"https://www.google.com/search?udm=2&q=cats", Prefs::SearchQuery{E::google, "cats"}},
        {"https://news.google.com/search?q=x", Prefs::SearchQuery{E::google, "x"}},
        {"https://WWW.GOOGLE.COM/search?q=x", Prefs::SearchQuery{E::google, "x"}},
        {"https://notgoogle.com/search?q=x", std::nullopt},
        {"https://www.google.com/search?q=", std::nullopt},
        {"https://www.google.com/search?q", std::nullopt},
        {"https://www.google.com/search?Q=x", std::nullopt},
        {"https://www.google.com/maps?q=x", std::nullopt},
        {"https://www.google.com/search", std::nullopt},
        {"https://duckduckgo.com/?q=a+b", Prefs::SearchQuery{E::duckduckgo, "a b"}},
        {"https://duckduckgo.com/anything/at/all?q=a", Prefs::SearchQuery{E::duckduckgo, "a"}},
        {"https://www.bing.com/search?form=x&q=first&q=second", Prefs::SearchQuery{E::bing, "first"}},
        {"https://www.bing.com/images/search?q=x", std::nullopt},
        {"https://www.ecosia.org/search?q=trees", Prefs::SearchQuery{E::ecosia, "trees"}},
        {"file:///search?q=x", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // Stays empty for the null case, so searchQuery is also asked about no URL at all; the
        // assertion below keeps a failed parse from passing as that case.
        std::optional<Url> url;
        if (c.url) {
            url = Url::parse(c.url);
            ASSERT_TRUE(url) << c.url;
        }
        EXPECT_EQ(Prefs::searchQuery(url), c.expected) << (c.url ? c.url : "(none)");
    }
}
