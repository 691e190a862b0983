/*
 * Checks how a profile is read, keyed and compared, the fixed tables of looks and icons, and the
 * store that keeps the profile list in a Defaults database. The Profile and ProfileLook tests need
 * no database, while the store tests run on a fixture that opens one in a temporary folder and
 * counts changes to the list's key. A store test puts a list in place, as raw JSON or through a
 * store, then acts on a ProfileStore and reads the outcome from that store, from a second one
 * built on the same database, or from the raw keys. Setup changes the counted key too, so a test
 * that checks the count sets it back to zero after its setup.
 */
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Profile.h"
#include "core/ProfileLook.h"
#include "core/ProfileStore.h"
#include "core/WebsiteDataStores.h"
#include "platform/Defaults.h"
#include "support/TestEnvironment.h"

using namespace orvo;

namespace {

std::string bytesText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes textBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The result of parse is dereferenced unchecked while the program starts, so both literals must
// stay well formed. Tests below also spell these ids out inside JSON and key names, and those
// copies must change along with them.
const Uuid workID = *Uuid::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
const Uuid gamesID = *Uuid::parse("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");

// A profile store on a database of its own, counting the writes of the list.
class ProfileStoreTest : public testing::Test {
  protected:
    // The handler is connected before a test body runs, so the writes a test makes as setup are
    // counted as well.
    ProfileStoreTest() : defaults_(test::makeTempDir("profiles") / "defaults.sqlite3") {
        defaults_.signalChanged().connect([this](const std::string& key) {
            // Changes to other keys, such as a profile's own data, pass by uncounted. The signal
            // also reports keys that were removed, so deleting the list counts like a write.
            if (key == ProfileStore::key)
                ++listWrites_;
        });
    }

    // Goes around ProfileStore, so a test can store text that save would not produce. The tests
    // call it before they construct the store that is to read it.
    void storeList(std::string_view json) { defaults_.setData(ProfileStore::key, textBytes(json)); }

    // Keeps the order of the list, so comparing the result checks positions as well as names.
    static std::vector<std::string> names(const ProfileStore& store) {
        std::vector<std::string> out;
        for (const auto& p : store.profiles.get())
            out.push_back(p.name);
        return out;
    }

    Defaults defaults_;
    // Raised by the handler for each change to the list's key.
    int listWrites_ = 0;
};

}  // namespace

TEST(Profile, PersonalProfile) {
    EXPECT_EQ(Profile::personalID().string(), "00000000-0000-0000-0000-00000000F00D");
    const Profile personal = Profile::makePersonal();
    EXPECT_EQ(personal.id, Profile::personalID());
    EXPECT_EQ(personal.name, "Personal");
    EXPECT_EQ(personal.icon, "person.fill");
    EXPECT_EQ(personal.color, 10);
    // The colour is an index into the table of looks: 10 picks the eleventh entry, which must be
    // the one named Stone.
    EXPECT_EQ(ProfileLook::all()[static_cast<std::size_t>(personal.color)].name, "Stone");
}

// A hand-edited or damaged store may hold a name of any length: it is cut
// where it is read, by user-perceived characters, so no view lays it out whole.
TEST(Profile, AStoredNameLongerThanTheEditorTakesIsCutWhenRead) {
    struct Case {
        const char* name;
        std::string stored;
        std::string read;
    };
    // Fifty letters, each an e followed by a combining accent: three bytes and two code points
    // that a reader sees as one character. The case cuts something only while maxNameLength is
    // below 50.
    std::string accents;
    for (int i = 0; i < 50; ++i)
        accents += "e\xCC\x81";
    std::string accentsCut;
    // One round adds one perceived character. Counting code points instead would keep half as many
    // letters, and counting bytes a third, possibly splitting an accent in two.
    for (std::size_t i = 0; i < Profile::maxNameLength; ++i)
        accentsCut += "e\xCC\x81";
    const Case cases[] = {
        {"ten thousand characters", std::string(10'000, 'n'), std::string(Profile::maxNameLength, 'n')},
        {"one over the limit", std::string(Profile::maxNameLength + 1, 'n'),
         std::string(Profile::maxNameLength, 'n')},
        {"at the limit", std::string(Profile::maxNameLength, 'n'), std::string(Profile::maxNameLength, 'n')},
        {"accented letters of two code points each", accents, accentsCut},
        {"short", "Work", "Work"},
    };
    for (const auto& c : cases) {
        const auto profile = Profile::fromJson(
            {{"id", "8F6A58E4-3D3B-4A52-9C39-2D2E36B4F0A1"}, {"name", c.stored}, {"icon", "star.fill"}, {"color", 3}});
        // A name that is too long must be shortened, not make the profile unreadable. The test
        // stops here on failure because the next check dereferences the profile.
        ASSERT_TRUE(profile) << c.name;
        EXPECT_EQ(profile->name, c.read) << c.name;
    }
}

// The personal profile uses the base key as it is; another profile's key is the base, a dot and
// its id in upper case.
TEST(Profile, DefaultsKey) {
    struct Case {
        Uuid id;
        const char* base;
        const char* expected;
    };
    const Case cases[] = {
        {Profile::personalID(), "browserSession", "browserSession"},
        {Profile::personalID(), "orvoBookmarks", "orvoBookmarks"},
        {workID, "browserSession", "browserSession.6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},
        {workID, "orvoBookmarks", "orvoBookmarks.6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},
        // Parsed from lower case, written upper case.
        {*Uuid::parse("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"), "browserVisits",
         "browserVisits.0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"},
        // Only the id decides, not a name or look that resembles the personal one.
        {Uuid{}, "browserShelf", "browserShelf.00000000-0000-0000-0000-000000000000"},
    };
    for (const auto& c : cases) {
        // Each case gets the personal profile's name, icon and colour, so a key that depended on
        // those would come out wrong for the other ids.
        const Profile profile{c.id, "Personal", "person.fill", 10};
        EXPECT_EQ(profile.defaultsKey(c.base), c.expected);
    }
}

// A field added to Profile needs a change of its own in the loop below, or leaving it out of the
// comparison goes unnoticed. Hashes are compared for equal profiles only, since two different
// profiles may share one.
TEST(Profile, EqualityAndHashCoverAllFields) {
    const Profile base{workID, "Work", "briefcase.fill", 3};
    Profile other = base;
    EXPECT_EQ(base, other);
    EXPECT_EQ(std::hash<Profile>{}(base), std::hash<Profile>{}(other));
    for (auto change : std::vector<std::function<void(Profile&)>>{
             [](Profile& p) { p.id = gamesID; }, [](Profile& p) { p.name = "Job"; },
             [](Profile& p) { p.icon = "hammer.fill"; }, [](Profile& p) { p.color = 4; }}) {
        // Starting again from base keeps the changes from piling up, so each round differs in
        // exactly one field and a failure points to that field.
        other = base;
        change(other);
        EXPECT_NE(base, other);
    }
}

// Entries are compared by position, so the text file must list the looks in the same order as the
// code's table.
TEST(ProfileLookTable, TwelveLooks) {
    struct Row {
        std::string name;
        Color color, frame, deep;
    };
    // The looks as the design gives them, kept apart from the code's table.
    std::vector<Row> rows;
    std::ifstream file(ORVO_TEST_DIR "/core/profile_looks.txt");
    ASSERT_TRUE(file) << "tests/core/profile_looks.txt";
    // Reads a colour written as three decimal numbers, such as 12,34,56. A malformed one is
    // reported, but reading goes on with zero for the parts that did not parse.
    const auto colour = [](const std::string& text) {
        int red = 0, green = 0, blue = 0;
        EXPECT_EQ(std::sscanf(text.c_str(), "%d,%d,%d", &red, &green, &blue), 3) << text;
        return Color{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                     static_cast<std::uint8_t>(blue)};
    };
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line.front() == '#')
            continue;
        std::istringstream fields(line);
        std::string name, color, frame, deep;
        // Fields are split at white space, so a look's name must be a single word and a colour
        // must have no blanks after its commas. With "12, 34, 56" the later fields would shift.
        fields >> name >> color >> frame >> deep;
        rows.push_back({name, colour(color), colour(frame), colour(deep)});
    }
    const auto& all = ProfileLook::all();
    // The loop below indexes rows with the table's positions, so a difference in size has to stop
    // the test first.
    ASSERT_EQ(all.size(), rows.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].name, rows[i].name) << i;
        EXPECT_EQ(all[i].color, rows[i].color) << rows[i].name;
        EXPECT_EQ(all[i].frame, rows[i].frame) << rows[i].name;
        EXPECT_EQ(all[i].deep, rows[i].deep) << rows[i].name;
        EXPECT_EQ(all[i].color.alpha, 1.0) << rows[i].name;
        EXPECT_EQ(all[i].frame.alpha, 1.0) << rows[i].name;
    }
}

TEST(ProfileLookTable, IconCatalogue) {
    const auto& icons = ProfileLook::icons();
    // Stops the test on a wrong size, so the checks of the first, second and last entries below
    // have entries to look at.
    ASSERT_EQ(icons.size(), 102u);
    EXPECT_EQ(icons.front().symbol, "person.fill");
    EXPECT_EQ(icons.front().keywords, "person me personal");
    EXPECT_EQ(icons[1].symbol, "briefcase.fill");
    EXPECT_EQ(icons[1].keywords, "work job office");
    EXPECT_EQ(icons.back().symbol, "infinity");
    EXPECT_EQ(icons.back().keywords, "infinity loop");

    const std::pair<const char*, const char*> quoted[] = {
        {"chevron.left.forwardslash.chevron.right", "code dev programming"},
        {"sparkles", "magic sparkle ai"},
        {"globe", "web internet"},
        {"lock.fill", "private lock secure"},
    };
    for (const auto& [symbol, keywords] : quoted) {
        // These entries are found by symbol, so they may move within the catalogue without failing
        // the test.
        auto it = std::find_if(icons.begin(), icons.end(), [&](const auto& i) { return i.symbol == symbol; });
        ASSERT_NE(it, icons.end()) << symbol;
        EXPECT_EQ(it->keywords, keywords);
    }

    std::set<std::string_view> symbols;
    for (const auto& icon : icons) {
        // insert reports false in second when the symbol is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(symbols.insert(icon.symbol).second) << "twice: " << icon.symbol;
        // Lower-case words separated by single blanks.
        const auto k = icon.keywords;
        EXPECT_FALSE(k.empty()) << icon.symbol;
        EXPECT_NE(k.front(), ' ') << icon.symbol;
        EXPECT_NE(k.back(), ' ') << icon.symbol;
        EXPECT_EQ(k.find("  "), std::string_view::npos) << icon.symbol;
        // Digits are accepted besides lower-case letters and blanks; capitals, punctuation and
        // accented letters fail.
        for (char c : k)
            EXPECT_TRUE(c == ' ' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << icon.symbol;
    }
}

// Covers a missing key, an empty list, broken JSON, bad fields and a value of the wrong type.
// Besides falling back, the store must leave what it could not use untouched.
TEST_F(ProfileStoreTest, NothingUsableStoredGivesThePersonalProfileAlone) {
    struct Case {
        const char* name;
        std::optional<Defaults::Value> stored;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt},
        {"an empty list", textBytes("[]")},
        {"not JSON", textBytes("[{")},
        {"a profile lacking its colour",
         textBytes(R"([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"W","icon":"x"}])")},
        {"a colour that is text",
         textBytes(R"([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"W","icon":"x","color":"1"}])")},
        {"a string instead of data", std::string("[]")},
    };
    for (const auto& c : cases) {
        // The cases share one database, so the one with nothing stored has to remove what an
        // earlier case may have left.
        if (c.stored)
            defaults_.set(ProfileStore::key, *c.stored);
        else
            defaults_.remove(ProfileStore::key);
        // The set or remove just above raised the count. From here on only a write by the store
        // itself would show.
        listWrites_ = 0;
        ProfileStore store(defaults_);
        EXPECT_EQ(store.profiles.get(), std::vector<Profile>{Profile::makePersonal()}) << c.name;
        EXPECT_EQ(store.personal(), Profile::makePersonal()) << c.name;
        EXPECT_EQ(listWrites_, 0) << c.name;
        // The unusable value is still there as it was, so opening the store does not replace it
        // with the default list. With nothing stored, both sides are empty.
        EXPECT_EQ(defaults_.value(ProfileStore::key), c.stored) << c.name;
    }
}

TEST_F(ProfileStoreTest, StoredListReadsInOrderWithKeysInAnyOrder) {
    storeList(
        R"([{"color":7,"icon":"gamecontroller.fill","name":"Games","id":"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"},)"
        R"({"id":"00000000-0000-0000-0000-00000000F00D","name":"Me","icon":"person.fill","color":-3},)"
        R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Work","icon":"briefcase.fill","color":12}])");
    ProfileStore store(defaults_);
    // The stored order holds even with the personal profile in second place, and the lower-case id
    // reads as the same Uuid. Colours come through unclamped: -3 stays -3 although it can't be an
    // index into the looks.
    EXPECT_EQ(store.profiles.get(), (std::vector<Profile>{{gamesID, "Games", "gamecontroller.fill", 7},
                                                          {Profile::personalID(), "Me", "person.fill", -3},
                                                          {workID, "Work", "briefcase.fill", 12}}));
    // The personal profile is found by its id, not by being first in the list or by its name.
    EXPECT_EQ(store.personal().name, "Me");
}

TEST_F(ProfileStoreTest, WithoutThePersonalProfileTheFirstStandsIn) {
    storeList(
        R"([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Work","icon":"briefcase.fill","color":0},)"
        R"({"id":"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9","name":"Games","icon":"x","color":1}])");
    ProfileStore store(defaults_);
    // No entry has the personal id, so the first one listed, Work, takes its place. The lookup
    // without an id ends at the same profile.
    EXPECT_EQ(store.personal().id, workID);
    EXPECT_EQ(store.profile(std::nullopt).id, workID);

    // Removing every profile leaves no list to pick from: the default personal profile stands in.
    store.remove(store.profile(workID));
    store.remove(store.profile(gamesID));
    EXPECT_TRUE(store.profiles.get().empty());
    // The default profile is only handed out here; the check above shows that the list itself
    // stays empty.
    EXPECT_EQ(store.personal(), Profile::makePersonal());
}

TEST_F(ProfileStoreTest, ProfileLookupFallsBackToPersonal) {
    ProfileStore store(defaults_);
    const Profile work{workID, "Work", "briefcase.fill", 0};
    auto list = store.profiles.get();
    list.push_back(work);
    store.profiles.set(list);
    store.save();

    struct Case {
        const char* name;
        std::optional<Uuid> id;
        Uuid expected;
    };
    const Case cases[] = {
        {"no identifier", std::nullopt, Profile::personalID()},
        {"unknown identifier", gamesID, Profile::personalID()},
        {"known identifier", workID, workID},
        {"personal identifier", Profile::personalID(), Profile::personalID()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.profile(c.id).id, c.expected) << c.name;

    store.remove(work);
    // A window or setting that still holds the id of a removed profile gets the personal one, just
    // as for an id that was never listed.
    EXPECT_EQ(store.profile(workID).id, Profile::personalID()) << "deleted identifier";
}

TEST_F(ProfileStoreTest, SaveWritesTheWholeListInOrder) {
    ProfileStore store(defaults_);
    auto list = store.profiles.get();
    list.push_back({workID, "Work / Job", "briefcase.fill", 12});
    store.profiles.set(list);
    store.save();

    const auto stored = defaults_.dataValue(ProfileStore::key);
    ASSERT_TRUE(stored);
    const auto text = bytesText(*stored);
    // The slash is expected in its escaped form. The raw text is searched because parsing turns
    // both spellings into the same name and would hide the difference.
    EXPECT_NE(text.find(R"("name":"Work \/ Job")"), std::string::npos) << text;
    auto json = nlohmann::json::parse(text);
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0].at("id"), "00000000-0000-0000-0000-00000000F00D");
    EXPECT_EQ(json[1].at("id"), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    EXPECT_EQ(json[1].at("color"), 12);
    // Exactly id, name, icon and color are written; a further field would make this fail.
    EXPECT_EQ(json[1].size(), 4u);

    ProfileStore reread(defaults_);
    EXPECT_EQ(reread.profiles.get(), store.profiles.get());
}

TEST_F(ProfileStoreTest, UpdateReplacesInPlaceAndSaves) {
    storeList(
        R"([{"id":"00000000-0000-0000-0000-00000000F00D","name":"Personal","icon":"person.fill","color":10},)"
        R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Work","icon":"briefcase.fill","color":0},)"
        R"({"id":"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9","name":"Games","icon":"x","color":1}])");
    ProfileStore store(defaults_);
    // storeList has already counted one write.
    listWrites_ = 0;
    int published = 0;
    store.profiles.signalChanged().connect([&] { ++published; });

    store.update({workID, "Job", "hammer.fill", 99});
    // The changed profile keeps the second place instead of moving to the end.
    EXPECT_EQ(names(store), (std::vector<std::string>{"Personal", "Job", "Games"}));
    // The colour 99 is kept as given, so update does not limit it to the table of looks.
    EXPECT_EQ(store.profile(workID), (Profile{workID, "Job", "hammer.fill", 99}));
    // One update gives one write and one change signal, and the caller need not call save.
    EXPECT_EQ(listWrites_, 1);
    EXPECT_EQ(published, 1);
    // A second store reads the list back from the database, which shows that the new values were
    // written and not just held in memory.
    EXPECT_EQ(ProfileStore(defaults_).profiles.get(), store.profiles.get());

    // The personal profile may be renamed and recoloured like any other.
    store.update({Profile::personalID(), "Me", "star.fill", 2});
    EXPECT_EQ(names(store), (std::vector<std::string>{"Me", "Job", "Games"}));
    EXPECT_EQ(listWrites_, 2);

    // An unknown id changes and writes nothing.
    store.update({*Uuid::parse("99999999-9999-9999-9999-999999999999"), "Ghost", "x", 0});
    EXPECT_EQ(names(store), (std::vector<std::string>{"Me", "Job", "Games"}));
    EXPECT_EQ(listWrites_, 2);
    // The two updates that found their profile make two signals; the one with the unknown id adds
    // none.
    EXPECT_EQ(published, 2);
}

TEST_F(ProfileStoreTest, RemoveClearsExactlyTheProfilesFiveKeys) {
    ProfileStore store(defaults_);
    const Profile work{workID, "Work", "briefcase.fill", 0};
    const Profile games{gamesID, "Games", "x", 1};
    store.profiles.set({Profile::makePersonal(), work, games});
    store.save();

    // The order matters: the keys removed are compared with this list one by one, so it has to
    // match the order in which the store clears them.
    const std::vector<std::string> bases = {"browserVisits", "browserShelf", "browserSession",
                                            "browserGroups", "orvoBookmarks"};
    // The last two entries resemble profile keys without being any: one ends at the dot with no
    // id, the other has a suffix that is not an id. Clearing by prefix would wrongly take them.
    std::vector<std::string> kept = {"orvoProfiles", "searchEngine", "browserVisits.", "orvoBookmarks.extra"};
    for (const auto& base : bases) {
        defaults_.setData(base, textBytes("[]"));                     // the personal profile's
        defaults_.setData(games.defaultsKey(base), textBytes("[]"));  // another profile's
        defaults_.setData(work.defaultsKey(base), textBytes("[]"));   // the removed profile's
        kept.push_back(base);
        kept.push_back(games.defaultsKey(base));
    }
    defaults_.setString("searchEngine", "bing");
    defaults_.setData("browserVisits.", textBytes("[]"));
    defaults_.setData("orvoBookmarks.extra", textBytes("[]"));

    std::vector<std::string> removedKeys;
    // Connected after the setup, so it sees only what remove does. A key counts as removed if it
    // is absent when the signal arrives, which relies on the signal coming after the deletion.
    defaults_.signalChanged().connect([&](const std::string& key) {
        // The store's own note of the pending data removal comes and goes.
        if (key != ProfileStore::pendingRemovalsKey && !defaults_.contains(key))
            removedKeys.push_back(key);
    });
    store.remove(work);

    std::vector<std::string> expected;
    for (const auto& base : bases)
        expected.push_back(base + ".6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    // Comparing whole vectors also catches a key reported twice or one removed beyond the five.
    EXPECT_EQ(removedKeys, expected);
    for (const auto& key : kept)
        EXPECT_TRUE(defaults_.contains(key)) << key;
    EXPECT_EQ(names(store), (std::vector<std::string>{"Personal", "Games"}));
    EXPECT_EQ(ProfileStore(defaults_).profiles.get(), store.profiles.get());
}

TEST_F(ProfileStoreTest, PersonalProfileIsNeverRemoved) {
    storeList(
        R"([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Work","icon":"briefcase.fill","color":0},)"
        R"({"id":"00000000-0000-0000-0000-00000000F00D","name":"Renamed","icon":"star.fill","color":3}])");
    ProfileStore store(defaults_);
    // Keys without a suffix belong to the personal profile, so this gives a mistaken removal
    // something to delete.
    for (std::string_view key : ProfileStore::profileKeys)
        defaults_.setData(key, textBytes("[]"));
    listWrites_ = 0;
    int changes = 0;
    // Counts changes to any key, so the zero expected below covers the list, the profile's data
    // and the note of pending removals alike.
    defaults_.signalChanged().connect([&](const std::string&) { ++changes; });

    // Whatever name, symbol or colour the caller's copy has, the id decides.
    for (const Profile& p :
         {store.personal(), Profile::makePersonal(), Profile{Profile::personalID(), "X", "y", 0}})
        store.remove(p);

    EXPECT_EQ(names(store), (std::vector<std::string>{"Work", "Renamed"}));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(store.pendingRemovals().empty());
}

TEST_F(ProfileStoreTest, PendingRemovalOfAListedProfileIsDropped) {
    // A stored removal never deletes the data of a profile that is listed.
    ProfileStore first(defaults_);
    const Profile work{workID, "Work", "briefcase.fill", 0};
    first.profiles.set({Profile::makePersonal(), work});
    first.save();
    // The note is a JSON array of ids. It names both a listed profile and the personal one, and
    // neither may lose its data.
    defaults_.setData(
        ProfileStore::pendingRemovalsKey,
        textBytes(R"(["6BA7B810-9DAD-11D1-80B4-00C04FD430C8","00000000-0000-0000-0000-00000000F00D"])"));

    const auto dataDir = WebsiteDataStores::dataDir(workID);
    std::filesystem::create_directories(dataDir);
    std::ofstream(dataDir / "kept") << "data";

    // Constructing the store is enough to sort out the stored removals; no other call is needed.
    ProfileStore store(defaults_);
    EXPECT_TRUE(store.pendingRemovals().empty());
    // Once nothing is pending, the key itself goes rather than staying behind with an empty list.
    EXPECT_FALSE(defaults_.contains(ProfileStore::pendingRemovalsKey));
    EXPECT_TRUE(std::filesystem::exists(dataDir / "kept"));
}

TEST(ProfileStoreShared, OneStoreOnTheStandardDefaults) {
    ProfileStore& shared = ProfileStore::shared();
    EXPECT_EQ(&shared, &ProfileStore::shared());
    const Profile work{workID, "Work", "briefcase.fill", 0};
    auto list = shared.profiles.get();
    list.push_back(work);
    shared.profiles.set(list);
    shared.save();
    // A separate store on the standard defaults finds the profile, which shows where the shared
    // store saves.
    EXPECT_EQ(ProfileStore(Defaults::standard()).profile(workID), work);
}

// Closing the last window sets off the removal of data only for a profile that was removed
// meanwhile; this one is still listed.
TEST_F(ProfileStoreTest, ClosingAWindowOfAListedProfileRemovesNothing) {
    ProfileStore store(defaults_);
    const Profile work{workID, "Work", "briefcase.fill", 0};
    store.profiles.set({Profile::makePersonal(), work});
    store.save();
    const auto dataDir = WebsiteDataStores::dataDir(workID);
    std::filesystem::create_directories(dataDir);
    std::ofstream(dataDir / "kept") << "data";

    store.windowOpened(workID);
    store.windowClosed(workID);
    store.windowClosed(workID);  // one close too many is harmless
    // The count runs 0, 1, 0 and stays at 0. If it fell to -1, the next window opened would bring
    // it to 0 and look as if none were open.
    EXPECT_EQ(store.windowCount(workID), 0);
    EXPECT_TRUE(std::filesystem::exists(dataDir / "kept"));
    EXPECT_TRUE(store.pendingRemovals().empty());
}
