/*
 * Checks how the JSON text a page answers with becomes a ReaderArticle, with no browser involved:
 * each string goes to ReaderArticle::fromAnswer through one helper that fixes the address and
 * site. Answers are written out by hand where their shape or encoding is the point, and built from
 * a list of texts where only the texts matter. Together the cases settle what makes an answer
 * refused whole, what drops a single block, and how the title, the minutes and the limits follow
 * from the rest.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "core/ReaderArticle.h"

using namespace orvo;

namespace {

const Url pageUrl = *Url::parse("https://news.example/story");

std::optional<ReaderArticle> read(const std::string& answer, const std::string& tabTitle = "Tab title") {
    return ReaderArticle::fromAnswer(answer, pageUrl, tabTitle, "news.example");
}

// An answer whose blocks are paragraphs of the given texts.
std::string answerOf(const std::vector<std::string>& texts, const std::string& title = "T") {
    // Made an array from the start, since a default json value is null: with no texts the answer
    // must hold an empty list, which gives an article without blocks, while "blocks": null is
    // refused.
    nlohmann::json blocks = nlohmann::json::array();
    for (const auto& text : texts)
        blocks.push_back({"p", text});
    // By default dump throws on text that is not UTF-8, so answers with broken encoding are
    // written by hand.
    return nlohmann::json{{"title", title}, {"blocks", blocks}}.dump();
}

std::string words(int count, const std::string& separator = " ") {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? separator : "") + "w";
    return text;
}

// Counts a character at its first byte and skips the continuation bytes (10xxxxxx). A first byte
// of 0xF0 or more starts a four-byte character, which takes two units: F0 9F 98 80 gives 2, C3 A9
// gives 1. Holds only for valid UTF-8.
std::size_t utf16Length(const std::string& text) {
    std::size_t units = 0;
    // Unsigned, because a plain char may be signed and would then never compare as 0xF0 or more.
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

}  // namespace

// One bad entry refuses the whole answer, even after a good block: an item of a block that is not
// a text, a block that is not a list, or anything after the closing brace.
TEST(ReaderAnswer, MalformedAnswersGiveNoArticle) {
    const std::vector<std::string> answers{
        "",
        "null",
        "42",
        "\"text\"",
        "[]",
        "[[\"p\", \"text\"]]",
        "{}",
        "{\"title\": \"T\"}",
        "{\"blocks\": null}",
        "{\"blocks\": 5}",
        "{\"blocks\": {\"0\": [\"p\", \"text\"]}}",
        "{\"blocks\": [\"p\", \"text\"]}",
        "{\"blocks\": [[\"p\", 1]]}",
        "{\"blocks\": [[\"p\", \"ok\"], [\"p\", null]]}",
        "{\"blocks\": [[\"p\", \"ok\"], [\"p\", \"text\", [\"x\"]]]}",
        "{\"blocks\": [[\"p\", \"ok\"]]",
        "{\"blocks\": [[\"p\", \"ok\"]]} trailing",
        "{\"blocks\": []}{}",
        "/* note */ {\"blocks\": []}",
        "{'blocks': []}",
        // A lone surrogate half, escaped as the page's JSON.stringify writes it.
        "{\"blocks\": [[\"p\", \"a\\ud83d\"]]}",
        "{\"blocks\": [[\"p\", \"\\ude00b\"]]}",
        "{\"title\": \"\\ud83d\", \"blocks\": []}",
        // Text that is not UTF-8.
        "{\"blocks\": [[\"p\", \"\xff\xfe\"]]}",
        "{\"blocks\": [[\"p\", \"\xed\xa0\xbd\"]]}",
        std::string("{\"blocks\": [[\"p\", \"a") + '\0' + "b\"]]}",
    };
    for (const auto& answer : answers)
        EXPECT_FALSE(read(answer)) << answer;
}

// A block that does not have exactly two texts is dropped alone and the rest stay, so four of the
// seven remain. Kinds are not checked against a list: "marquee" is kept.
TEST(ReaderAnswer, TakesTheBlocksInOrderWithFreshIds) {
    const auto article = read(
        R"({"blocks": [["h2", "Part one"], ["p"], [], ["p", "a", "b"], ["li", "Item"], ["blockquote", "Said"],
            ["marquee", "Odd kind"]], "title": "Story"})");
    ASSERT_TRUE(article);
    EXPECT_EQ(article->url, pageUrl);
    EXPECT_EQ(article->title, "Story");
    EXPECT_EQ(article->site, "news.example");
    std::vector<std::pair<std::string, std::string>> blocks;
    std::set<Uuid> ids;
    for (const auto& block : article->blocks) {
        blocks.emplace_back(block.kind, block.text);
        ids.insert(block.id);
    }
    const std::vector<std::pair<std::string, std::string>> expected{
        {"h2", "Part one"}, {"li", "Item"}, {"blockquote", "Said"}, {"marquee", "Odd kind"}};
    EXPECT_EQ(blocks, expected);
    EXPECT_EQ(ids.size(), 4u);
    // Both reads get the same input, so they can differ only by what is made anew for each, such
    // as the block ids.
    EXPECT_NE(read(answerOf({"same"})), read(answerOf({"same"})));
}

// An empty title is still a text and stays empty; markup and entities in a title are kept as
// written. An article without blocks still counts one minute.
TEST(ReaderAnswer, TitleFallsBackOnlyWhenItIsNotAText) {
    struct Case {
        const char* answer;
        const char* title;
    };
    for (const auto& c : std::vector<Case>{{R"({"blocks": []})", "Tab title"},
                                           {R"({"title": 5, "blocks": []})", "Tab title"},
                                           {R"({"title": null, "blocks": []})", "Tab title"},
                                           {R"({"title": ["x"], "blocks": []})", "Tab title"},
                                           {R"({"title": "", "blocks": []})", ""},
                                           {R"({"title": "<b>&amp;</b>", "blocks": []})", "<b>&amp;</b>"}}) {
        const auto article = read(c.answer);
        ASSERT_TRUE(article) << c.answer;
        EXPECT_EQ(article->title, c.title) << c.answer;
        EXPECT_TRUE(article->blocks.empty());
        EXPECT_EQ(article->minutes, 1);
    }
}

// The heading must be an h1, match in full and come first among the blocks that are kept: in the
// last case ["h1"] is dropped for its missing text, which makes ["h1", "Story"] the first.
TEST(ReaderAnswer, OnlyAFirstHeadingEqualToTheTitleIsDropped) {
    struct Case {
        const char* answer;
        std::size_t blocks;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"title": "Story", "blocks": [["h1", "Story"], ["p", "Text"]]})", 1},
             {R"({"title": "Story", "blocks": [["h1", "Story"]]})", 0},
             {R"({"title": "Story", "blocks": [["h1", "Storm"], ["p", "Text"]]})", 2},
             {R"({"title": "Story", "blocks": [["h2", "Story"], ["p", "Text"]]})", 2},
             {R"({"title": "Story", "blocks": [["p", "Text"], ["h1", "Story"]]})", 2},
             {R"({"title": "Story", "blocks": [["h1"], ["h1", "Story"]]})", 0},
         }) {
        const auto article = read(c.answer);
        ASSERT_TRUE(article) << c.answer;
        EXPECT_EQ(article->blocks.size(), c.blocks) << c.answer;
    }
}

TEST(ReaderAnswer, MinutesComeFromWordsBetweenSpaces) {
    struct Case {
        std::vector<std::string> texts;
        std::int64_t minutes;
    };
    // Words of all blocks are added up, divided by 230 and rounded down, with 1 as the least: 459
    // gives 1, 460 gives 2, and 200 + 260 also gives 2. The longest text, 1150 words, has 2299
    // characters, so the 4000 limit does not disturb the count.
    const std::vector<Case> cases{
        {{}, 1},
        {{words(229)}, 1},
        {{words(230)}, 1},
        {{words(459)}, 1},
        {{words(460)}, 2},
        {{words(200), words(260)}, 2},
        {{words(1150)}, 5},
        // Only the space separates words: doubled spaces do not make empty ones,
        // and line breaks, tabs and no-break spaces join.
        {{words(460, "  ")}, 2},
        {{" " + words(460) + " "}, 2},
        {{words(460, "\n")}, 1},
        {{words(460, "\t")}, 1},
        {{words(460, "\xC2\xA0")}, 1},
    };
    for (const auto& c : cases) {
        const auto article = read(answerOf(c.texts));
        ASSERT_TRUE(article);
        EXPECT_EQ(article->minutes, c.minutes) << (c.texts.empty() ? "" : c.texts[0].substr(0, 12));
    }
}

TEST(ReaderAnswer, CapsWhatThePageSends) {
    // The page's process is not trusted to keep to the limits.
    std::vector<std::string> many(601, "text");
    // The odd one out shows which end is cut: the first 600 blocks stay.
    many[600] = "last";
    const auto capped = read(answerOf(many));
    ASSERT_TRUE(capped);
    ASSERT_EQ(capped->blocks.size(), 600u);
    EXPECT_EQ(capped->blocks.back().text, "text");

    struct Case {
        std::string text;
        std::string kept;
    };
    const std::string e = "\xC3\xA9";  // one UTF-16 unit, two bytes
    // The limit is 4000 UTF-16 units, not bytes, so 4000 two-byte letters (8000 bytes) are kept. A
    // character is not split: 3999 letters and an emoji make 4001 units, and the emoji goes
    // entirely, leaving 3999.
    const std::vector<Case> cases{
        {std::string(4000, 'a'), std::string(4000, 'a')},
        {std::string(4001, 'a'), std::string(4000, 'a')},
        {std::string(3999, 'a') + emoji, std::string(3999, 'a')},
        {std::string(3998, 'a') + emoji + "b", std::string(3998, 'a') + emoji},
        {[&] {
             std::string text;
             for (int i = 0; i < 4001; ++i)
                 text += e;
             return text;
         }(),
         [&] {
             std::string text;
             for (int i = 0; i < 4000; ++i)
                 text += e;
             return text;
         }()},
    };
    for (const auto& c : cases) {
        // The text is title and block at once, to try both limits; the block survives the match
        // because it is a "p", not an "h1".
        const auto article = read(answerOf({c.text}, c.text));
        ASSERT_TRUE(article);
        ASSERT_EQ(article->blocks.size(), 1u);
        EXPECT_EQ(article->blocks[0].text, c.kept) << utf16Length(c.text);
        EXPECT_EQ(article->title, c.kept) << utf16Length(c.text);
        EXPECT_LE(utf16Length(article->blocks[0].text), 4000u);
    }
    const auto fallback = read(R"({"blocks": []})", std::string(5000, 't'));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->title, std::string(4000, 't'));
}
