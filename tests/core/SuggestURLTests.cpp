#include <gtest/gtest.h>

#include "core/Bang.h"
#include "core/Prefs.h"

using namespace orvo;

TEST(SuggestURL, OneEndpointPerEngine) {
    struct Case {
        Prefs::Engine engine;
        const char* expected;
    };
    const Case cases[] = {
        {Prefs::Engine::google,
         "https://suggestqueries.google.com/complete/search?client=firefox&q=caf%C3%A9%20%26%20bar%2Bbaz"},
        {Prefs::Engine::duckduckgo, "https://duckduckgo.com/ac/?type=list&q=caf%C3%A9%20%26%20bar%2Bbaz"},
        {Prefs::Engine::bing, "https://api.bing.com/osjson.aspx?query=caf%C3%A9%20%26%20bar%2Bbaz"},
        {Prefs::Engine::ecosia, "https://ac.ecosia.org/autocomplete?type=list&q=caf%C3%A9%20%26%20bar%2Bbaz"},
    };
    for (const auto& c : cases) {
        auto url = Prefs::suggestURL(c.engine, "café & bar+baz");
        ASSERT_TRUE(url) << Prefs::rawValue(c.engine);
        EXPECT_EQ(url->absoluteString(), c.expected);
        // The text comes back whole as the last query item.
        EXPECT_EQ(url->queryItems().back().value, "café & bar+baz");
    }
}

TEST(SuggestURL, BangQueryThatIsNoTextGivesNoURL) {
    // Bytes that are not UTF-8 have no query encoding; raw they would reach
    // the site as something else, so they give no URL at all.
    EXPECT_FALSE(Bang::expand("https://en.wikipedia.org/w/index.php?search=%s", "caf\xE9"));
    EXPECT_FALSE(Bang::expand("https://en.wikipedia.org/w/index.php?search=%s", "a\xFF&b=c"));
    EXPECT_TRUE(Bang::expand("https://en.wikipedia.org/w/index.php?search=%s", "caf\xC3\xA9"));
}
