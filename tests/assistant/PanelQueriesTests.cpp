/*
 * Pins down how the text of an input is read for a word still being typed: a skill after a leading
 * slash, or a mention after an at sign. One table drives both readers over the same texts, so each
 * row also shows what the other reader makes of it. An empty optional means no query is open,
 * while an empty string means the sign stands there with nothing typed after it yet. A separate
 * test covers the removal of the mention word.
 */
#include <gtest/gtest.h>

#include "assistant/PanelQueries.h"

using namespace orvo;

namespace {

struct QueryCase {
    const char* text;
    std::optional<std::string> skill;
    std::optional<std::string> mention;
};

class PanelQueryTable : public testing::TestWithParam<QueryCase> {};

TEST_P(PanelQueryTable, ReadsTheSkillAndTheMentionBeingTyped) {
    const auto& c = GetParam();
    EXPECT_EQ(PanelQueries::skillQuery(c.text), c.skill) << c.text;
    EXPECT_EQ(PanelQueries::mentionQuery(c.text), c.mention) << c.text;
}

// A mention counts at the start or after a blank, so "mail@host" opens none.
INSTANTIATE_TEST_SUITE_P(Texts,
                         PanelQueryTable,
                         testing::Values(QueryCase{"", std::nullopt, std::nullopt},
                                         QueryCase{"/", "", std::nullopt},
                                         QueryCase{"/su", "su", std::nullopt},
                                         QueryCase{"/sum it", std::nullopt, std::nullopt},
                                         // Only the space character ends a query.
                                         QueryCase{"/sum\tit", "sum\tit", std::nullopt},
                                         QueryCase{" /sum", std::nullopt, std::nullopt},
                                         QueryCase{"@", std::nullopt, ""},
                                         QueryCase{"@wiki", std::nullopt, "wiki"},
                                         QueryCase{"compare @Wiki", std::nullopt, "Wiki"},
                                         QueryCase{"mail@host", std::nullopt, std::nullopt},
                                         QueryCase{"@wiki and", std::nullopt, std::nullopt},
                                         // The last "@" counts.
                                         QueryCase{"@a @b", std::nullopt, "b"},
                                         QueryCase{"/x @y", std::nullopt, "y"},
                                         QueryCase{"/@y", "@y", std::nullopt}));

// Text without an at word comes back unchanged, and in "a @b @c" the earlier mention stays.
TEST(PanelQueries, MentioningDropsTheLastAtWordAndKeepsTheBlankBeforeIt) {
    EXPECT_EQ(PanelQueries::withoutMentionWord("compare @wik"), "compare ");
    EXPECT_EQ(PanelQueries::withoutMentionWord("@"), "");
    EXPECT_EQ(PanelQueries::withoutMentionWord("a @b @c"), "a @b ");
    EXPECT_EQ(PanelQueries::withoutMentionWord("no word"), "no word");
}

}  // namespace
