#include <gtest/gtest.h>

#include <glib.h>

#include <string>
#include <vector>

#include "assistant/AnswerText.h"

using namespace orvo;

namespace {

std::string bytes(const char* text, std::size_t size) {
    return std::string(text, size);
}

}  // namespace

TEST(AnswerText, DisplayableDropsControlsButLineBreaksAndTabs) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {bytes("A\0B", 3), "AB"},
        {bytes("\0\0\0", 3), ""},
        {"a\x01\x08\x1B[31mb\x7F", "a[31mb"},
        {"line\r\nnext\rlast\n", "line\nnext\nlast\n"},
        {"tab\there", "tab\there"},
        {"C1\xC2\x85\xC2\x9F gone, \xC2\xA0 kept", "C1 gone, \xC2\xA0 kept"},
        {"bad \xFF\xFE bytes \xE2\x82", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"caf\xC3\xA9 \xF0\x9F\x91\x8D", "caf\xC3\xA9 \xF0\x9F\x91\x8D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnswerText::displayable(c.text), c.shown);
        EXPECT_EQ(AnswerText::displayable(c.shown), c.shown) << "displayable text stays as it is";
    }
}

// Every cut of every text: the pieces follow each other over the whole
// text, none is longer than the limit, none starts inside a character or
// before a mark that belongs to the character before it, and a line break
// or space in reach is where a piece ends.
TEST(AnswerText, PiecesAreBoundedAndCutWhereTheTextAllows) {
    std::string prose;
    for (int i = 0; prose.size() < 300 * 1024; ++i)
        prose += i % 40 == 39 ? "sentence ends.\n\n" : "some words ";
    std::string marks;
    while (marks.size() < 20 * 1024)
        marks += "e\xCC\x81\xCC\xA3";  // e with two combining marks
    std::string family;
    while (family.size() < 20 * 1024)
        family += "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // woman, ZWJ, girl
    struct Case {
        const char* name;
        std::string text;
        bool cutsAtBreaks;
    };
    const Case cases[] = {
        {"prose", prose, true},
        {"one word", std::string(16 * 1024, 'w'), false},
        {"line breaks only", std::string(64 * 1024, '\n'), true},
        {"marks", marks, false},
        {"joined emoji", family, false},
        {"short", "A short answer.", true},
        {"empty", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ranges = AnswerText::pieces(c.text);
        std::size_t at = 0;
        for (const auto& range : ranges) {
            ASSERT_EQ(range.start, at);
            ASSERT_GT(range.end, range.start);
            ASSERT_LE(range.end - range.start, AnswerText::pieceBytes);
            at = range.end;
            if (range.end == c.text.size())
                continue;
            const char* next = c.text.data() + range.end;
            EXPECT_NE(static_cast<unsigned char>(*next) & 0xC0, 0x80)
                << "cut inside a character at " << range.end;
            EXPECT_FALSE(g_unichar_ismark(g_utf8_get_char(next))) << "cut before a mark at " << range.end;
            EXPECT_NE(g_utf8_get_char(g_utf8_prev_char(next)), 0x200Du)
                << "cut after a joiner at " << range.end;
            if (c.cutsAtBreaks) {
                EXPECT_TRUE(next[-1] == '\n' || next[-1] == ' ') << "cut inside a word at " << range.end;
            }
        }
        EXPECT_EQ(at, c.text.size());
        // Never many more pieces than the text needs.
        EXPECT_LE(ranges.size(), 2 * c.text.size() / AnswerText::pieceBytes + 1);
    }
}
