/*
 * Exercises a store of named instructions: how it normalises or refuses what is added, how it
 * matches a query, and what it saves as JSON in a defaults database. A test builds a SkillStore on
 * the fixture's database, changes it, then often builds a second one on the same database. The
 * second store reads the saved list as it is constructed, so it shows what was really written. A
 * store already built goes on working from its own list in memory, which lets a test change the
 * saved bytes beneath it.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "assistant/SkillStore.h"
#include "support/TestEnvironment.h"

using namespace orvo;

namespace {

// A store over a defaults database of its own.
class SkillStoreTest : public testing::Test {
  protected:
    // Joins with one blank, which stays unambiguous because adding turns blanks inside a name into
    // dashes.
    std::string names(const std::vector<TavviSkill>& skills) const {
        std::string out;
        for (const auto& skill : skills)
            out += (out.empty() ? "" : " ") + skill.name;
        return out;
    }
    std::string stored() const {
        auto data = defaults_.dataValue(SkillStore::key);
        return data ? std::string(data->begin(), data->end()) : "<none>";
    }
    void store(const std::string& text) {
        defaults_.setData(SkillStore::key, Bytes(text.begin(), text.end()));
    }

    // Being a member of the fixture, it outlives the stores a test makes as locals on top of it.
    Defaults defaults_{test::makeTempDir("skills") / "defaults.sqlite3"};
};

TEST_F(SkillStoreTest, TheFiveBuiltInSkillsInOrder) {
    const auto& builtIn = SkillStore::builtIn();
    EXPECT_EQ(names(builtIn), "sum compare todo explain translate");
    EXPECT_EQ(builtIn[0].instruction, "Sum up the page in three short lines.");
    EXPECT_EQ(builtIn[1].instruction,
              "Compare these pages: what they share, how they differ, and which fits best.");
    EXPECT_EQ(builtIn[2].instruction, "Turn the page into a short to-do list.");
    EXPECT_EQ(builtIn[3].instruction, "Explain the page simply, as if to a friend.");
    EXPECT_EQ(builtIn[4].instruction, "Translate the main points of the page into English.");
    for (const auto& skill : builtIn)
        EXPECT_TRUE(skill.builtIn);
    // Compares addresses: each call gives the same list, not an equal copy.
    EXPECT_EQ(&SkillStore::builtIn(), &builtIn);
}

TEST_F(SkillStoreTest, MatchingPutsBuiltInSkillsFirst) {
    SkillStore skills(defaults_);
    ASSERT_TRUE(skills.add("tldr", "Shortest summary."));
    ASSERT_TRUE(skills.add("later", "Save it."));
    ASSERT_TRUE(skills.add("Tone", "Describe the tone."));
    EXPECT_EQ(names(skills.matching("")), "sum compare todo explain translate tldr later tone");
    // A match is a prefix in either case: "later" has a "t" but does not start with one, so it is
    // left out. Within the custom skills the order is that of adding, not the alphabet.
    EXPECT_EQ(names(skills.matching("T")), "todo translate tldr tone");
    EXPECT_EQ(names(skills.matching("tr")), "translate");
    EXPECT_EQ(names(skills.matching("x")), "");
}

struct AddCase {
    const char* name;
    const char* instruction;
    std::optional<std::string> stored;  // the stored name, or none when refused
};

TEST_F(SkillStoreTest, AddingNormalisesTheNameOrRefusesIt) {
    // One store takes all the cases in turn, so their order matters. "Read Later/Now" loses its
    // slash and becomes "read-laternow", which the last case then collides with, while "read later
    // now" gives the different "read-later-now" and is accepted. Each blank or break gives a dash
    // of its own, so "\r\n" ends a name in two.
    const AddCase cases[] = {
        {"Sum", "Again", std::nullopt},  // "sum" is built in
        {"Read Later/Now", "Keep it", "read-laternow"},
        {" ", "A dash", "-"},
        {"///", "Nothing left", std::nullopt},
        {"", "Empty", std::nullopt},
        {"Two  Words", "Two dashes", "two--words"},
        {"\tTab\nLine\r\n", "Each break", "-tab-line--"},
        {"No\xC2\xA0"
         "Break",
         "A no-break space", "no-break"},
        {"ÉTÉ", "Accents", "été"},
        {"blank", "  \n\t ", std::nullopt},
        {"read later now", "Taken by the second case", "read-later-now"},
        {"READ-LATERNOW", "Same as an earlier one", std::nullopt},
    };
    SkillStore skills(defaults_);
    for (const auto& c : cases) {
        auto added = skills.add(c.name, c.instruction);
        // Stops the test on a mismatch, since the name expected is dereferenced below and later
        // cases build on earlier ones.
        ASSERT_EQ(added.has_value(), c.stored.has_value()) << c.name;
        if (added) {
            EXPECT_EQ(added->name, *c.stored);
            EXPECT_FALSE(added->builtIn);
            EXPECT_EQ(skills.customSkills().back(), *added);
        }
    }
    EXPECT_EQ(names(skills.customSkills()),
              "read-laternow - two--words -tab-line-- no-break été read-later-now");
}

TEST_F(SkillStoreTest, TheInstructionIsTrimmedAndCutTo600Characters) {
    SkillStore skills(defaults_);
    // Trimming comes before the cut: cutting first would spend three of the 600 characters on the
    // leading break and blanks and leave 597.
    auto skill = skills.add("long", "\n  " + std::string(700, 'x') + "  \n");
    ASSERT_TRUE(skill);
    EXPECT_EQ(skill->instruction, std::string(600, 'x'));

    std::string accented;
    // An "e" with a combining accent is one character to the reader but two code points and three
    // bytes. The limit counts the first, so 600 of them keep 1800 bytes; counting code points
    // would keep only 900.
    for (int i = 0; i < 700; ++i)
        accented += "e\xCC\x81";
    auto characters = skills.add("accents", accented);
    ASSERT_TRUE(characters);
    EXPECT_EQ(characters->instruction, accented.substr(0, 600 * 3));
}

TEST_F(SkillStoreTest, AddingTheSameNameTwiceFailsTheSecondTime) {
    SkillStore skills(defaults_);
    int changes = 0;
    skills.custom().signalChanged().connect([&] { ++changes; });
    EXPECT_TRUE(skills.add("mine", "One"));
    EXPECT_FALSE(skills.add("Mine", "Two"));
    EXPECT_EQ(skills.customSkills().size(), 1u);
    // The refused second add sends no change signal.
    EXPECT_EQ(changes, 1);
}

TEST_F(SkillStoreTest, SkillsComeBackInTheirOrderWithoutBuiltInOnes) {
    std::vector<TavviSkill> added;
    {
        // The scope ends the first store before the next is built, so the list can only come from
        // the database.
        SkillStore skills(defaults_);
        // The slash is dropped from the name but stays in the instruction, which is what the check
        // of "\/" below looks for.
        for (const char* name : {"zeta", "alpha", "mid/dle"})
            added.push_back(*skills.add(name, std::string("Do ") + name));
    }
    SkillStore again(defaults_);
    EXPECT_EQ(again.customSkills(), added);

    const auto json = nlohmann::json::parse(stored());
    ASSERT_EQ(json.size(), 3u);
    for (std::size_t i = 0; i < json.size(); ++i) {
        EXPECT_EQ(json[i]["id"], added[i].id.string());
        EXPECT_EQ(json[i]["builtIn"], false);
    }
    // Upper-case ids, "/" written as "\/", compact.
    EXPECT_NE(stored().find(added[0].id.string()), std::string::npos);
    // Searched in the raw bytes, as parsing would turn "\/" back into "/".
    EXPECT_NE(stored().find("Do mid\\/dle"), std::string::npos);
    EXPECT_EQ(stored().find("\": "), std::string::npos);
    EXPECT_EQ(stored().find(", \""), std::string::npos);
}

TEST_F(SkillStoreTest, RemovingTakesTheSkillWithThatIdAndAlwaysStores) {
    SkillStore skills(defaults_);
    auto first = *skills.add("first", "1");
    auto second = *skills.add("second", "2");
    skills.remove(first);
    EXPECT_EQ(names(skills.customSkills()), "second");
    EXPECT_EQ(names(SkillStore(defaults_).customSkills()), "second");

    // A built-in skill is not the user's: nothing changes, but the list is
    // written again.
    store("not json");
    // The junk just stored makes the rewrite visible; otherwise the saved bytes would look the
    // same with or without it.
    skills.remove(SkillStore::builtIn()[0]);
    EXPECT_EQ(names(skills.customSkills()), "second");
    EXPECT_EQ(names(SkillStore(defaults_).customSkills()), "second");
    EXPECT_EQ(nlohmann::json::parse(stored()).size(), 1u);

    // An edited copy with the same id is removed too.
    second.name = "renamed";
    // The id alone decides, so the changed name does not matter.
    skills.remove(second);
    EXPECT_TRUE(skills.customSkills().empty());
    EXPECT_EQ(stored(), "[]");
}

struct MalformedCase {
    const char* name;
    std::string data;
};

TEST_F(SkillStoreTest, MalformedStoredDataLoadsNothingAndStaysUntilTheNextChange) {
    const std::string good =
        R"({"id":"0B9D3C44-6E2B-4C57-9E0C-1C0C8E63B0F1","name":"ok","instruction":"Fine","builtIn":false})";
    // One bad record drops the whole list: in the "missing builtIn" case the first record is good,
    // yet nothing loads. Types are strict too, so 0 does not pass for false.
    const MalformedCase cases[] = {
        {"not JSON", "[{"},
        {"not a list", R"({"id":"x"})"},
        {"missing builtIn",
         "[" + good + R"(,{"id":"1B9D3C44-6E2B-4C57-9E0C-1C0C8E63B0F1","name":"b","instruction":"c"}])"},
        {"name of the wrong type",
         R"([{"id":"1B9D3C44-6E2B-4C57-9E0C-1C0C8E63B0F1","name":3,"instruction":"c","builtIn":false}])"},
        {"builtIn as a number",
         R"([{"id":"1B9D3C44-6E2B-4C57-9E0C-1C0C8E63B0F1","name":"a","instruction":"c","builtIn":0}])"},
        {"id not a UUID", R"([{"id":"nope","name":"a","instruction":"c","builtIn":false}])"},
        {"not UTF-8", "[\xFF]"},
    };
    for (const auto& c : cases) {
        store(c.data);
        SkillStore skills(defaults_);
        EXPECT_TRUE(skills.customSkills().empty()) << c.name;
        // Loading writes nothing back, so data that can't be read stays as it was.
        EXPECT_EQ(stored(), c.data) << c.name;
        EXPECT_EQ(names(skills.matching("")), "sum compare todo explain translate") << c.name;
        ASSERT_TRUE(skills.add("fresh", "New")) << c.name;
        // The next add replaces the malformed bytes with a list of the new skill alone.
        EXPECT_EQ(names(SkillStore(defaults_).customSkills()), "fresh") << c.name;
    }

    // Well-formed data with members in another order and an extra member loads.
    store(
        R"([{"builtIn":false,"extra":1,"instruction":"Fine","name":"ok","id":"0b9d3c44-6e2b-4c57-9e0c-1c0c8e63b0f1"}])");
    SkillStore skills(defaults_);
    ASSERT_EQ(skills.customSkills().size(), 1u);
    EXPECT_EQ(skills.customSkills()[0].name, "ok");
    // The id was stored in lower case; it is parsed and written out in upper case, not kept as
    // text.
    EXPECT_EQ(skills.customSkills()[0].id.string(), "0B9D3C44-6E2B-4C57-9E0C-1C0C8E63B0F1");
}

TEST_F(SkillStoreTest, TheSharedStoreIsOne) {
    EXPECT_EQ(&SkillStore::shared(), &SkillStore::shared());
}

}  // namespace
