/*
 * Checks how a fetched page turns into plain text: bytes are decoded, then whole elements,
 * comments and tags are removed, entities decoded and blanks collapsed. The three hand-written
 * scanners are compared with regular expressions over thousands of random pages, which finds odd
 * nestings a table would miss. Fixed tables cover the combined result, the length limit and the
 * decoding of a body that was cut short.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "assistant/SearchPageText.h"
#include "platform/Unicode.h"

using namespace orvo;

namespace {

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The patterns the scanners stand in for, as the standard library's
// ECMAScript regular expressions ("[\s\S]" for a dot that crosses lines).
std::string byRegexElements(const std::string& html) {
    // The back reference ties the end tag to the name that opened it, in any case of letters. The
    // name may be a mere prefix, so "<navigation>" opens a nav element, and "</script >" with a
    // blank does not close a script.
    static const std::regex pattern(R"(<(script|style|noscript|svg|nav|footer|header)[^>]*>[\s\S]*?</\1>)",
                                    std::regex::ECMAScript | std::regex::icase);
    return std::regex_replace(html, pattern, " ");
}
std::string byRegexComments(const std::string& html) {
    static const std::regex pattern(R"(<!--[\s\S]*?-->)");
    return std::regex_replace(html, pattern, " ");
}
std::string byRegexTags(const std::string& html) {
    // At least one character is needed between the brackets, so "<>" stays as text.
    static const std::regex pattern(R"(<[^>]+>)");
    return std::regex_replace(html, pattern, " ");
}

}  // namespace

TEST(SearchPageText, CleaningTable) {
    struct Case {
        const char* html;
        const char* text;
    };
    // The order of the steps shows in the results. Tags go before entities are decoded, so
    // "&lt;b&gt;" ends as a visible "<b>", and entities are decoded once, so "&amp;lt;" ends as
    // "&lt;". In "1 < 2 and 3 > 2" all from the first bracket to the second counts as a tag, which
    // leaves "1 2".
    const Case cases[] = {
        {"<p>Hello <b>world</b></p>", " Hello world "},
        {"a<script>var x = '<p>';</script>b", "a b"},
        {"a<SCRIPT type=x>x</Script>b", "a b"},
        {"a<style>p{}</style><nav><a>menu</a></nav>b", "a b"},
        {"a<header>h</header>b<footer>f</footer>c", "a b c"},
        {"a<noscript>n</noscript><svg><path/></svg>b", "a b"},
        {"a<script>x</script >y</script>b", "a b"},
        {"a<navigation>x</nav>b", "a b"},
        {"a<script>never closed", "a never closed"},
        {"a<script>x</style>b", "a x b"},
        {"a<!-- note -->b<!-- --- -->c", "a b c"},
        {"a<!-->b-->c", "a c"},
        {"a<!-- open", "a<!-- open"},
        {"x <> y", "x <> y"},
        {"1 < 2 and 3 > 2", "1 2"},
        {"a<b<c>d", "a d"},
        {"dangling <tag", "dangling <tag"},
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&amp;lt;b&amp;gt;", "&lt;b&gt;"},
        {"&lt;b&gt;", "<b>"},
        {"&quot;q&quot; &#39;s&#39;", "\"q\" 's'"},
        {"a&nbsp;&nbsp;b", "a b"},
        {"&copy; &#x27; &AMP;", "&copy; &#x27; &AMP;"},
        {"line\n\n\tnext \r\n end", "line next end"},
        {"no\xC2\xA0"
         "break\xE2\x80\x83"
         "em\xE3\x80\x80wide\xE2\x80\xA8sep",
         "no break em wide sep"},
        {"  lead", " lead"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchPageText::clean(c.html), c.text) << c.html;
}

TEST(SearchPageText, ScannersMatchTheRegularExpressions) {
    // Random pages built from the pieces that make the patterns hard.
    const char* const pieces[] = {"<",         ">",      "</",    "script",   "SCRIPT", "style", "nav",
                                  "footer",    "header", "svg",   "noscript", "<!--",   "-->",   "-",
                                  "!",         " ",      "\n",    "x",        "a",      "/",     "<p>",
                                  "</script>", "</nav>", "<nav ", "<script>", "<>"};
    // The fixed seed repeats the same pages on each run with the same library, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 30);
    for (int round = 0; round < 3000; ++round) {
        std::string html;
        const int count = length(random);
        for (int i = 0; i < count; ++i)
            html += pieces[pick(random)];
        // An assertion stops at the first mismatch and prints the page, where an expectation could
        // repeat it for thousands of rounds.
        ASSERT_EQ(SearchPageText::withoutElements(html), byRegexElements(html)) << html;
        ASSERT_EQ(SearchPageText::withoutComments(html), byRegexComments(html)) << html;
        ASSERT_EQ(SearchPageText::withoutTags(html), byRegexTags(html)) << html;
    }
}

TEST(SearchPageText, KeepsTheFirstCharactersUntrimmed) {
    std::string html = " ";
    for (int i = 0; i < 1000; ++i)
        html += "e\xCC\x81\xF0\x9F\x91\x8D ";  // a combining accent and an emoji per word
    const std::string text = SearchPageText::clean(html);
    EXPECT_EQ(Unicode::characterCount(text), SearchPageText::characterLimit);
    // Nine bytes: a blank, the letter with its two-byte accent, the four-byte emoji and a blank.
    // The leading blank is kept and counts towards the limit.
    EXPECT_EQ(text.substr(0, 9), " e\xCC\x81\xF0\x9F\x91\x8D ");
    EXPECT_EQ(SearchPageText::clean("<p>short</p>"), " short ");
}

TEST(SearchPageText, ACutCharacterDoesNotTurnThePageIntoLatin1) {
    // "é" is two bytes; the cut leaves its first one at the end.
    std::string body = "caf\xC3\xA9 au lait \xE2\x82\xAC";
    // The cut falls in the three-byte euro sign at the end. One byte less leaves E2 82, two bytes
    // less leave E2, and in both cases the rest of the sign is dropped while the é before it stays
    // whole.
    const Bytes cut = bytesOf(std::string_view(body).substr(0, body.size() - 1));
    EXPECT_EQ(SearchPageText::decode(cut, true), "caf\xC3\xA9 au lait ");
    const Bytes cutAtLead = bytesOf(std::string_view(body).substr(0, body.size() - 2));
    EXPECT_EQ(SearchPageText::decode(cutAtLead, true), "caf\xC3\xA9 au lait ");
    EXPECT_EQ(SearchPageText::decode(bytesOf(body), true), body);
    // A page that is not UTF-8 is read as Latin-1.
    EXPECT_EQ(SearchPageText::decode(bytesOf("caf\xE9"), false), "caf\xC3\xA9");
    // A NUL byte is UTF-8 too: the page stays UTF-8, not Latin-1.
    const std::string withNul = std::string("caf\xC3\xA9") + '\0' + " au lait";
    EXPECT_EQ(SearchPageText::decode(bytesOf(withNul), false), withNul);
    EXPECT_EQ(SearchPageText::decode(bytesOf(withNul), true), withNul);
    // A broken sequence inside the body is no cut: the page is Latin-1.
    EXPECT_EQ(SearchPageText::decode(bytesOf("a\xC3"
                                             "b\xC3"),
                                     true),
              "a\xC3\x83"
              "b");
}
