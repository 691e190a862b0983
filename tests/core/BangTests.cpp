/*
 * Checks the table of bangs, the parsing of typed text against it, and the filling of a URL
 * template with a query. A parsed match gives the bang and the query, and expand puts the escaped
 * query into the template's slots.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/Bang.h"

using namespace orvo;

TEST(Bang, TableHasTenDistinctLowerCaseKeysWithOneQuerySlot) {
    std::set<std::string_view> keys;
    for (const Bang& bang : Bang::all()) {
        keys.insert(bang.key);
        EXPECT_EQ(bang.key.front(), '!');
        for (char c : bang.key)
            EXPECT_FALSE(c >= 'A' && c <= 'Z') << bang.key;
        EXPECT_TRUE(bang.urlTemplate.starts_with("https://")) << bang.key;
        const auto slot = bang.urlTemplate.find("%s");
        ASSERT_NE(slot, std::string_view::npos) << bang.key;
        EXPECT_EQ(bang.urlTemplate.find("%s", slot + 1), std::string_view::npos) << bang.key;
        EXPECT_FALSE(bang.host.starts_with("www.")) << bang.key;
    }
    // A set drops duplicates, so ten entries mean ten distinct keys.
    EXPECT_EQ(keys.size(), 10u);
}

TEST(Bang, Parse) {
    struct Case {
        const char* text;
        const char* key;  // nullptr: no bang
        const char* query;
    };
    // The key ends at a space: a tab or newline right after it is no match, while more blanks
    // after that space are dropped. Keys match in either case but the query keeps its own, a bang
    // without a query is none, and a second bang is part of the query.
    const Case cases[] = {
        {"!w rust", "!w", "rust"},      {"  !w   rust lang \t ", "!w", "rust lang"},
        {"!W Rust", "!w", "Rust"},      {"!YT cats", "!yt", "cats"},
        {"!w \tword", "!w", "word"},    {"!g !w word", "!g", "!w word"},
        {"!w", nullptr, nullptr},       {"!w   ", nullptr, nullptr},
        {"!w\tword", nullptr, nullptr}, {"!x word", nullptr, nullptr},
        {"! word", nullptr, nullptr},   {"w word", nullptr, nullptr},
        {"", nullptr, nullptr},         {"!w\nword", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        auto match = Bang::parse(c.text);
        if (!c.key) {
            EXPECT_FALSE(match) << c.text;
            continue;
        }
        ASSERT_TRUE(match) << c.text;
        EXPECT_EQ(match->bang.key, c.key) << c.text;
        EXPECT_EQ(match->query, c.query) << c.text;
    }
}

TEST(Bang, ExpandEscapesWhatWouldChangeTheQuery) {
    struct Case {
        const char* query;
        const char* expected;
    };
    // Characters that would end or split the query value are escaped, and so is the plus sign,
    // which many servers read as a space. The slash stays, and é becomes its two UTF-8 bytes.
    const Case cases[] = {
        {"rust", "https://en.wikipedia.org/w/index.php?search=rust"},
        {"a b", "https://en.wikipedia.org/w/index.php?search=a%20b"},
        {"c++ & d=e?#", "https://en.wikipedia.org/w/index.php?search=c%2B%2B%20%26%20d%3De%3F%23"},
        {"AC/DC 1984", "https://en.wikipedia.org/w/index.php?search=AC/DC%201984"},
        {"caf\u00e9", "https://en.wikipedia.org/w/index.php?search=caf%C3%A9"},
    };
    for (const auto& c : cases) {
        auto url = Bang::expand("https://en.wikipedia.org/w/index.php?search=%s", c.query);
        ASSERT_TRUE(url) << c.query;
        EXPECT_EQ(url->absoluteString(), c.expected);
        EXPECT_EQ(url->queryItems().at(0).value, c.query);
    }
    // Both slots are filled, in the path as well as in the query.
    auto url = Bang::expand("https://x.example/%s?q=%s", "a");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "https://x.example/a?q=a");
}
