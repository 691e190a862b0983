#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Unicode.h"

using namespace orvo;

TEST(Unicode, TrimsWhiteSpaceAndLineBreaks) {
    struct Case {
        const char* text;
        const char* all;
        const char* spacesOnly;
    };
    const Case cases[] = {
        {"  hello  ", "hello", "hello"},
        {"\t\n hi there \r\n", "hi there", "\n hi there \r\n"},
        {"\u00A0\u3000wide\u2003", "wide", "wide"},
        {"\u2028x\u2029", "x", "\u2028x\u2029"},
        {" \n\t ", "", "\n"},
        {"", "", ""},
        {"inner  space", "inner  space", "inner  space"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Unicode::trimmed(c.text), c.all) << c.text;
        EXPECT_EQ(Unicode::trimmedOfSpaces(c.text), c.spacesOnly) << c.text;
    }
}

TEST(Unicode, CountsAndCutsUserPerceivedCharacters) {
    const std::string family = "👨‍👩‍👧";  // one character of five code points
    const std::string combined = "e\u0301";           // e and a combining acute
    EXPECT_EQ(Unicode::characterCount(""), 0u);
    EXPECT_EQ(Unicode::characterCount("abc"), 3u);
    EXPECT_EQ(Unicode::characterCount(family + combined + "x"), 3u);
    EXPECT_EQ(Unicode::prefix(family + combined + "x", 2), family + combined);
    EXPECT_EQ(Unicode::prefix("short", 40), "short");
    EXPECT_EQ(Unicode::prefix("abc", 0), "");
}

// A NUL byte is a character of its own and leaves the rest of the text read
// as UTF-8: cuts land between characters on both sides of it.
TEST(Unicode, NulBytesDoNotTurnTheTextIntoSingleBytes) {
    const std::string text =
        std::string("\xC3\xA9t\xC3\xA9") + '\0' + "\xE2\x82\xAC\xE2\x82\xAC";  // été, NUL, €€
    EXPECT_EQ(Unicode::characterCount(text), 6u);
    EXPECT_EQ(Unicode::prefix(text, 1), "\xC3\xA9");
    EXPECT_EQ(Unicode::prefix(text, 4), std::string("\xC3\xA9t\xC3\xA9") + '\0');
    EXPECT_EQ(Unicode::prefix(text, 5), std::string("\xC3\xA9t\xC3\xA9") + '\0' + "\xE2\x82\xAC");
    EXPECT_EQ(Unicode::characters(std::string(2, '\0')),
              (std::vector<std::string>{std::string(1, '\0'), std::string(1, '\0')}));
}
