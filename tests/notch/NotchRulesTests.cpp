/*
 * Tables of texts and addresses pin down two rules of the notch: which typed text counts as a
 * site, and which URLs a row may load.
 */
#include <gtest/gtest.h>

#include "notch/NotchRules.h"

using namespace orvo;

TEST(NotchRules, LooksLikeSite) {
    struct Case {
        const char* text;
        bool expected;
    };
    // A dot has to have something after it: "1.5" passes, "example." does not. Blanks around the
    // text are ignored, Unicode ones included, but a blank inside rules it out unless the text
    // starts with "http".
    const Case cases[] = {
        {"example.com", true},        {"en.wikipedia.org/wiki/Rust", true},
        {"example.", false},          {"example.com.", false},
        {"solar eclipse", false},     {"example.com rules", false},
        {"http is a protocol", true}, {"https://example.com/a b", true},
        {"HTTP://example.com", true},  // no blank, a dot inside
        {"HTTP is old", false},        // only a lower-case "http" start counts
        {"localhost", false},         {"", false},
        {" \texample.com\t ", true},  {"\u2003example.com\u00A0", true},
        {"  example. ", false},       {"1.5", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotchRules::looksLikeSite(c.text), c.expected) << '"' << c.text << '"';
}

TEST(NotchRules, RowsLoadOnlyPageSchemes) {
    struct Case {
        const char* url;
        bool expected;
    };
    // The outermost scheme decides, in either case of letters, so a blob: address is refused
    // although an https one follows inside it.
    const Case cases[] = {
        {"http://example.com/", true},
        {"https://example.com/a?b=c", true},
        {"HTTPS://example.com/", true},
        {"file:///home/user/page.html", true},
        {"about:blank", true},
        {"javascript:alert(document.cookie)", false},
        {"JavaScript:void(0)", false},
        {"data:text/html,hi", false},
        {"ftp://example.com/file", false},
        {"mailto:someone@example.com", false},
        {"blob:https://example.com/0b2e", false},
        {"webkit://gpu", false},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.url);
        // Stops here if parsing fails, since the URL is dereferenced next.
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(NotchRules::isLoadableFromRow(*url), c.expected) << c.url;
    }
}
