/*
 * Checks how BrowserStore merges imported visits into a profile's stored history, on the main loop
 * and on a worker. The fixture empties the profile's stored visits, counts the historyImported
 * posts and reads the result back through the visit rows, oldest first. The tests cover repeats,
 * the limit of 5000, failing writes, unreadable data and separate profiles. The StoreRecords tests
 * at the end check how visits and tab groups are read from JSON, and how a visit is written.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>
#include <set>

#include "core/BrowserStore.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "platform/NotificationBus.h"
#include "platform/Paths.h"
#include "platform/VisitRows.h"
#include "support/Limits.h"

using namespace orvo;
using Visit = BrowserStore::Visit;
using namespace std::chrono_literals;

namespace {

// The address doubles as the title and must parse, since the result is dereferenced unchecked.
// Each call draws a new id, so two visits built here for one address and second can be recognised
// as repeats by those alone, not by id.
Visit visitAt(const std::string& url, double secondsSince1970) {
    return {Uuid::random(), *Url::parse(url), url,
            BrowserStore::Clock::time_point(std::chrono::duration_cast<BrowserStore::Clock::duration>(
                std::chrono::duration<double>(secondsSince1970)))};
}

class VisitImport : public testing::Test {
  protected:
    // The defaults are shared by the whole process, so what an earlier test stored under this key
    // has to go first. Both forms are cleared: the data under the key itself and the rows filed
    // under it.
    void SetUp() override {
        profile_ = Profile::makePersonal();
        defaults().remove(key());
        defaults().visitRows().removeSince(key(), std::nullopt, nullptr);
        posts_ = 0;
        // Observing starts after the clearing, so the count covers what the test itself sets off.
        connection_ = NotificationBus::shared().observe(BrowserStore::historyImported, [this] { ++posts_; });
    }
    // The observer captures this, so it must be cut off before the fixture goes; a later post
    // would otherwise call into a destroyed object.
    void TearDown() override { connection_.disconnect(); }

    static Defaults& defaults() { return Defaults::standard(); }
    std::string key() const { return profile_.defaultsKey("browserVisits"); }
    // Turns rows back into visits for comparison. A row holds its date as whole microseconds since
    // the clock's epoch, and its address must parse.
    static std::vector<Visit> rowsOf(const std::string& owner) {
        std::vector<Visit> list;
        for (const auto& row : defaults().visitRows().rows(owner))
            list.push_back({row.id, *Url::parse(row.url), row.title,
                            BrowserStore::Clock::time_point(std::chrono::microseconds(row.date))});
        return list;
    }
    std::vector<Visit> stored() const { return rowsOf(key()); }
    static std::vector<std::string> urls(const std::vector<Visit>& list) {
        std::vector<std::string> out;
        for (const auto& v : list)
            out.push_back(v.url.absoluteString());
        return out;
    }

    // Imports on a worker and waits for its answer.
    std::optional<int> importInBackground(std::vector<Visit> incoming) {
        // Optional, so that an import that added 0 is told apart from one that has not answered
        // yet.
        std::optional<int> result;
        BrowserStore::importVisitsInBackground(std::move(incoming), profile_, [&](int added) { result = added; });
        // The answer arrives through the main loop, so the loop has to run here; blocking the
        // thread would keep the callback from being called. The callback writes to a local, which
        // is why the wait comes before the return.
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, test::patience)) << "the import never ended";
        return result;
    }

    Profile profile_;
    int posts_ = 0;
    sigc::connection connection_;
};

// Runs SQL on the defaults file over a connection of the test's own.
void runOnDefaultsFile(const char* sql) {
    sqlite3* db = nullptr;
    // ASSERT leaves this helper only, not the test that called it.
    ASSERT_EQ(sqlite3_open((Paths::configDir() / "defaults.sqlite3").c_str(), &db), SQLITE_OK);
    // The defaults have a connection of their own to this database, so a lock may be held for a
    // moment; SQLite then retries for up to ten seconds instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // The message stays null when the SQL succeeds, and sqlite3_free accepts null.
    sqlite3_free(error);
    sqlite3_close(db);
}

// Builds visits one second apart, starting at 1000, so that no two count as repeats. A non-empty
// failing address takes the place of the middle one: with a count of 4000 that is index 2000,
// dated 3000.
std::vector<Visit> manyVisits(int count, const std::string& failing = {}) {
    std::vector<Visit> incoming;
    for (int i = 0; i < count; ++i)
        incoming.push_back(visitAt(i == count / 2 && !failing.empty() ? failing
                                                                       : "https://site.example/" + std::to_string(i),
                                   1000.0 + i));
    return incoming;
}

}  // namespace

// On a worker, the import merges as the one on the main loop does, keeps
// the newest, posts once, and counts what it added.
TEST_F(VisitImport, OnAWorkerItMergesKeepsTheNewestAndPostsOnce) {
    Records::writeList(
        defaults(), key(),
        std::vector<Visit>{visitAt("https://a.example/", 100), visitAt("https://c.example/", 300)});
    const std::vector<Visit> incoming{
        visitAt("https://d.example/", 400),   visitAt("https://b.example/", 200),
        visitAt("https://a.example/", 100.7), visitAt("https://b.example/", 200.2),
        visitAt("https://b.example/", 201),   visitAt("https://e.example/", 300),
    };
    // Two of the six are repeats by address and whole second: 100.7 falls in the second of the
    // stored visit at 100, and 200.2 in that of the visit at 200. The other four count as added.
    EXPECT_EQ(importInBackground(incoming), 4);
    EXPECT_EQ(urls(stored()),
              (std::vector<std::string>{"https://a.example/", "https://b.example/", "https://b.example/",
                                        "https://c.example/", "https://e.example/", "https://d.example/"}));
    EXPECT_EQ(posts_, 1);
    // Everything in the list is known by now, so nothing is added and the post count stays at one.
    EXPECT_EQ(importInBackground(incoming), 0);
    EXPECT_EQ(posts_, 1);

    // These are dated 1000 to 6999, later than the six visits already stored. Of the 6006 together
    // the newest 5000 stay, which are those dated from 2000 on, so the first one left is number
    // 1000. The answer is still 6000, because it counts new visits before the trimming.
    auto more = manyVisits(6000);
    EXPECT_EQ(importInBackground(more), 6000);
    const auto list = stored();
    ASSERT_EQ(list.size(), 5000u);
    EXPECT_EQ(list.front().url.absoluteString(), "https://site.example/1000");
    EXPECT_EQ(list.back().url.absoluteString(), "https://site.example/5999");
    EXPECT_EQ(posts_, 2);
}

// A visit recorded on the main loop while the worker stores an import is
// kept beside the imported ones, each under a number of its own.
TEST_F(VisitImport, AVisitRecordedMeanwhileIsKeptWithANumberOfItsOwn) {
    std::optional<int> result;
    BrowserStore::importVisitsInBackground(manyVisits(3000), profile_, [&](int added) { result = added; });
    VisitRows::Row recorded{0, Uuid::random(), "https://recorded.example/", "Recorded", 5'000'000'000};
    // The main loop has not run since the import was started, so the answer cannot have been
    // delivered yet and this row is added beside an import still under way as far as the main loop
    // knows.
    ASSERT_TRUE(defaults().visitRows().add(key(), recorded, std::nullopt, BrowserStore::visitLimit, nullptr));
    ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, test::patience)) << "the import never ended";
    EXPECT_EQ(result, 3000);
    const auto rows = defaults().visitRows().rows(key());
    // 3000 imported and one recorded stay under the limit of 5000, so a missing row would mean one
    // writer had overwritten the other.
    ASSERT_EQ(rows.size(), 3001u);
    // A set drops equal numbers, so its size matches the row count only when no two rows share
    // one.
    std::set<std::int64_t> numbers;
    for (const auto& row : rows)
        numbers.insert(row.number);
    EXPECT_EQ(numbers.size(), rows.size());
    // The recorded date is 5000 seconds in microseconds, later than the last import at 3999, so it
    // sorts to the end.
    EXPECT_EQ(rows.back().url, "https://recorded.example/");
}

// A write that fails partway stores none of the import, on the main loop
// and on a worker alike, and says so instead of a count.
TEST_F(VisitImport, AnImportThatFailsPartwayStoresNothing) {
    // One visit is stored beforehand, so that a list left alone can be told from one that was
    // emptied.
    const std::vector<Visit> before{visitAt("https://kept.example/", 50)};
    ASSERT_EQ(BrowserStore::importVisits(before, profile_), 1);
    // The import just made has posted already; from here the count covers the failing ones.
    posts_ = 0;
    const auto rows = defaults().visitRows().rows(key());
    // The disk "fills" at one row in the middle of the batch.
    runOnDefaultsFile(
        "CREATE TRIGGER failingImport BEFORE INSERT ON visitRows WHEN new.url = 'https://full.example/' "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    // RAISE(ABORT) undoes the statement that hit the trigger but leaves earlier inserts of an open
    // transaction in place, so the import has to roll those back itself. The answer is -1, since 0
    // means that nothing was new.
    EXPECT_EQ(importInBackground(manyVisits(4000, "https://full.example/")), -1);
    EXPECT_EQ(defaults().visitRows().rows(key()), rows);
    // Checked before the import on the main loop, so the report can come only from the worker's
    // failure.
    EXPECT_TRUE(defaults().trouble()) << "the failed write was not reported";
    EXPECT_EQ(BrowserStore::importVisits(manyVisits(4000, "https://full.example/"), profile_), -1);
    EXPECT_EQ(defaults().visitRows().rows(key()), rows);
    EXPECT_EQ(posts_, 0);
    // A trigger is stored in the database itself and would stop later imports of that address too.
    runOnDefaultsFile("DROP TRIGGER failingImport");
    // All 4000 count as new, which shows that the two failed attempts left nothing behind to be
    // taken for repeats.
    EXPECT_EQ(importInBackground(manyVisits(4000, "https://full.example/")), 4000);
    // The trouble is kept by the shared defaults, so it is cleared here and not left for the next
    // test to find.
    defaults().dismissTrouble();
}

TEST_F(VisitImport, MergesByDateAndDropsRepeats) {
    Records::writeList(
        defaults(), key(),
        std::vector<Visit>{visitAt("https://a.example/", 100), visitAt("https://c.example/", 300)});
    const std::vector<Visit> incoming{
        visitAt("https://d.example/", 400),   visitAt("https://b.example/", 200),
        visitAt("https://a.example/", 100.7),  // same whole second as the stored one
        visitAt("https://b.example/", 200.2),  // repeats an earlier incoming visit
        visitAt("https://b.example/", 201),    // one second later: a visit of its own
        visitAt("https://e.example/", 300),    // same date as a stored visit: goes after it
    };
    // The same visits as in the worker test, so both ways of importing are held to one result.
    EXPECT_EQ(BrowserStore::importVisits(incoming, profile_), 4);
    EXPECT_EQ(urls(stored()),
              (std::vector<std::string>{"https://a.example/", "https://b.example/", "https://b.example/",
                                        "https://c.example/", "https://e.example/", "https://d.example/"}));
    EXPECT_EQ(posts_, 1);
}

TEST_F(VisitImport, SecondImportOfTheSameVisitsAddsNothingAndPostsNothing) {
    const std::vector<Visit> incoming{visitAt("https://a.example/", 100), visitAt("https://b.example/", 200)};
    EXPECT_EQ(BrowserStore::importVisits(incoming, profile_), 2);
    const auto rows = defaults().visitRows().rows(key());
    // The visits are the very ones imported before; the rows must come out equal to those read in
    // between, not merely equal in number.
    EXPECT_EQ(BrowserStore::importVisits(incoming, profile_), 0);
    EXPECT_EQ(defaults().visitRows().rows(key()), rows);
    EXPECT_EQ(posts_, 1);
}

TEST_F(VisitImport, KeepsTheNewest5000AndCountsAllNew) {
    std::vector<Visit> incoming;
    // The dates run backwards, from 7000 for number 0 down to 1001 for number 5999, so keeping the
    // first or last 5000 as given would not do: the import has to sort. The newest 5000 are
    // numbers 0 to 4999, and oldest first puts 4999 in front.
    for (int i = 0; i < 6000; ++i)
        incoming.push_back(visitAt("https://site.example/" + std::to_string(i), 1000.0 + 6000 - i));
    EXPECT_EQ(BrowserStore::importVisits(incoming, profile_), 6000);
    const auto list = stored();
    ASSERT_EQ(list.size(), 5000u);
    EXPECT_EQ(list.front().url.absoluteString(), "https://site.example/4999");
    EXPECT_EQ(list.back().url.absoluteString(), "https://site.example/0");
}

TEST_F(VisitImport, UnreadableStoredListIsReplaced) {
    // Valid JSON, but its one record has an unusable id and lacks the other fields, so it cannot
    // be read as a visit.
    const std::string junk = "[{\"id\":\"nope\"}]";
    defaults().setData(key(), Bytes(junk.begin(), junk.end()));
    EXPECT_EQ(BrowserStore::importVisits({visitAt("https://a.example/", 5)}, profile_), 1);
    EXPECT_EQ(urls(stored()), std::vector<std::string>{"https://a.example/"});
    // The visit now lives in the rows, and the unreadable data under the key is gone, so it cannot
    // be met again at the next import.
    EXPECT_FALSE(defaults().contains(key()));
}

TEST_F(VisitImport, GoesUnderTheProfilesOwnKey) {
    Profile other = profile_;
    other.id = *Uuid::parse("12345678-aaaa-bbbb-cccc-1234567890ab");
    // The id was parsed from lower-case letters, but the key spells it in upper case; a change of
    // spelling would cut a profile off from its stored visits.
    const std::string otherKey = "browserVisits.12345678-AAAA-BBBB-CCCC-1234567890AB";
    // SetUp clears the fixture's own profile only, so this one is emptied here.
    defaults().remove(otherKey);
    defaults().visitRows().removeSince(otherKey, std::nullopt, nullptr);
    EXPECT_EQ(BrowserStore::importVisits({visitAt("https://a.example/", 5)}, other), 1);
    EXPECT_EQ(rowsOf(otherKey).size(), 1u);
    EXPECT_TRUE(stored().empty());
}

TEST(StoreRecords, VisitCodingRoundTripsAndNeedsEveryField) {
    const Visit visit{*Uuid::parse("0A0B0C0D-1111-2222-3333-444455556666"),
                      *Url::parse("https://a.example/p?q=1"), "A \"title\"",
                      Records::dateFromReference(12.5)};
    // The text is compared byte for byte: the order of the fields, slashes written as \/ and
    // escaped quotes are all part of the stored form. The date is a count of seconds from the
    // reference date, and 12.5 has an exact binary value, so it prints without rounding.
    EXPECT_EQ(Records::encode(visit.toJson()),
              "{\"id\":\"0A0B0C0D-1111-2222-3333-444455556666\",\"url\":\"https:\\/\\/a.example\\/p?q=1\","
              "\"title\":\"A \\\"title\\\"\",\"date\":12.5}");
    EXPECT_EQ(Visit::fromJson(nlohmann::json::parse(Records::encode(visit.toJson()))), visit);
    for (const char* field : {"id", "url", "title", "date"}) {
        // Starts from the complete record on each pass, so exactly one field is missing at a time.
        auto json = nlohmann::json::parse(Records::encode(visit.toJson()));
        json.erase(field);
        EXPECT_FALSE(Visit::fromJson(json)) << field;
    }
}

TEST(StoreRecords, GroupColourIsKeptInThePalette) {
    struct Case {
        int stored;
        int read;
    };
    // The stored number wraps around the six colours: 6 gives 0 and 13 gives 1. A negative one
    // wraps upwards, so -1 gives 5, where C++'s % alone would leave -1.
    for (const Case c : {Case{0, 0}, Case{5, 5}, Case{6, 0}, Case{13, 1}, Case{-1, 5}}) {
        auto json = nlohmann::json::parse(
            "{\"id\":\"0A0B0C0D-1111-2222-3333-444455556666\",\"name\":\"n\",\"collapsed\":true,\"color\":" +
            std::to_string(c.stored) + "}");
        auto group = BrowserStore::TabGroup::fromJson(json);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->color, c.read) << c.stored;
        EXPECT_TRUE(group->collapsed);
    }
    EXPECT_EQ(BrowserStore::groupColors()[1], (Color{92, 178, 255}));
}
