/*
 * Checks the two steps that turn a model's raw reply into something to show. The reply is first
 * split into an answer and its follow-up questions, and the answer is then split into plain and
 * citation pieces. Both are pure functions driven by tables.
 */
#include <gtest/gtest.h>

#include "assistant/SearchCitations.h"
#include "assistant/SearchReply.h"

using namespace orvo;

TEST(SearchReply, ReadsTheAnswerAndFollowUps) {
    struct Case {
        std::string reply;
        std::string answer;
        std::vector<std::string> followUps;
    };
    // These two sit on either side of the length limit: a follow-up of 90 characters is dropped,
    // one of 89 is kept.
    const std::string long90(90, 'x');
    const std::string long89(89, 'y');
    // Tags are removed before the "Next:" line is looked for, so "<p>Next: x</p>" has an empty
    // answer and one follow-up. With two such lines the first one counts.
    const std::vector<Case> cases = {
        {"  Cats purr [1].\nNext: a | b || - c | d | e", "Cats purr [1].", {"a", "b", "c"}},
        {"No follow-ups here.", "No follow-ups here.", {}},
        {"A <b>bold</b> word, 1 < 2 and x <3 y, <br/>done", "A bold word, 1 < 2 and x <3 y, done", {}},
        {"Answer\nNext: \"quoted\" | \xE2\x80\x9C"
         "curly\xE2\x80\x9D | \xE2\x80\xA2 bullet",
         "Answer",
         {"quoted", "curly", "bullet"}},
        {"A\nNext: " + long90 + " | " + long89, "A", {long89}},
        {"A\nNext: one | two\nNext: three", "A", {"one", "two"}},
        {"A\nNext:", "A", {}},
        {"<p>Next: x</p>", "", {"x"}},
    };
    for (const auto& c : cases) {
        const auto parsed = SearchReply::parse(c.reply);
        EXPECT_EQ(parsed.answer, c.answer) << c.reply;
        EXPECT_EQ(parsed.followUps, c.followUps) << c.reply;
    }
}

TEST(SearchCitations, CitedTable) {
    using Piece = SearchCitations::Piece;
    const auto plain = [](std::string text) { return Piece{std::move(text), false}; };
    const auto cite = [](std::string text) { return Piece{std::move(text), true}; };
    struct Case {
        const char* text;
        std::vector<Piece> pieces;
    };
    // The first bracket that does not hold a single whole number ends the reading, and the rest
    // stays one plain piece: after "[word]" even "[2]" is not cited. The number is printed anew,
    // so "[007]" gives 7, and one too large for the integer type counts as no number. Adjacent
    // citations keep an empty plain piece between them.
    const std::vector<Case> cases = {
        {"Cats purr [1] a lot.", {plain("Cats purr"), cite(" 1"), plain(" a lot.")}},
        {"[1] word [2]", {plain(""), cite(" 1"), plain("word"), cite(" 2"), plain("")}},
        {"See [1, 2] and [3].", {plain("See [1, 2] and [3].")}},
        {"A [1] then [word] and [2].", {plain("A"), cite(" 1"), plain(" then [word] and [2].")}},
        {"Empty [] here [1]", {plain("Empty [] here [1]")}},
        {"Open [1 never", {plain("Open [1 never")}},
        {"No brackets", {plain("No brackets")}},
        {"Many [12] of 4", {plain("Many"), cite(" 12"), plain(" of 4")}},
        {"Plus [+3] and [007]", {plain("Plus"), cite(" 3"), plain("and"), cite(" 7"), plain("")}},
        {"Minus [-2]", {plain("Minus"), cite(" -2"), plain("")}},
        {"Twice [1][2].", {plain("Twice"), cite(" 1"), plain(""), cite(" 2"), plain(".")}},
        {"Big [99999999999999999999]", {plain("Big [99999999999999999999]")}},
        {"Signs [+-1]", {plain("Signs [+-1]")}},
        {"Blank [ 1]", {plain("Blank [ 1]")}},
        {"\tTab [1]", {plain("\tTab"), cite(" 1"), plain("")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchCitations::cited(c.text), c.pieces) << c.text;
}
