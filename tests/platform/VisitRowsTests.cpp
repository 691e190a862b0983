/*
 * Checks a store of visit rows, kept per owner in an SQLite file and reached through the Defaults
 * object that opens that file. Rows go in one by one or in bulk, where a count limit and a lowest
 * date trim the owner's oldest ones, and they come back by date and then by number. Closing one
 * Defaults and opening another on the same path shows what really reached the disk. The last test
 * fills an older table with plain SQLite calls before any Defaults opens the file, so that opening
 * it has rows to move.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "platform/Defaults.h"
#include "platform/VisitRows.h"
#include "support/TestEnvironment.h"

using orvo::Defaults;
using orvo::VisitRows;
using Row = VisitRows::Row;

namespace {

// Holds only the path of the database, not an open Defaults, so each test decides when the file is
// opened, closed and opened again.
class VisitRowsTest : public testing::Test {
  protected:
    VisitRowsTest() : file_(orvo::test::makeTempDir("visitrows") / "defaults.sqlite3") {}

    // A row named by a letter or number; its id is made from the name, so
    // the test can tell the ids apart.
    static orvo::Uuid idOf(const std::string& name) {
        // Unused bytes stay zero and the last byte is fixed, so "a" gives 0x61, fourteen zeros and
        // 0xA5. Names that agree in their first 15 bytes get the same id.
        std::array<std::uint8_t, 16> bytes{};
        for (std::size_t i = 0; i < name.size() && i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(name[i]);
        bytes[15] = 0xA5;
        return orvo::Uuid(bytes);
    }
    // The number starts at 0 and is filled in by add. The title must begin with the five
    // characters "Page ", which names() cuts off again.
    static Row row(const std::string& name, std::int64_t date) {
        return {0, idOf(name), "https://a.example/" + name, "Page " + name, date};
    }
    static std::string names(const std::vector<Row>& rows) {
        // Titles "Page a" and "Page b" become "a b". A title shorter than five characters makes
        // substr throw, so this is only for rows built by row().
        std::string out;
        for (const auto& r : rows)
            out += (out.empty() ? "" : " ") + r.title.substr(5);
        return out;
    }

    std::filesystem::path file_;
};

}  // namespace

TEST_F(VisitRowsTest, RowsComeBackInDateOrderPerOwnerThroughANewConnection) {
    {
        // This block ends the first connection, so the reads after it come from the file and not
        // from anything held in memory.
        Defaults d(file_);
        auto& rows = d.visitRows();
        for (auto [name, date] : {std::pair{"b", 20}, {"a", 10}, {"c", 20}, {"d", 30}}) {
            // A named row is needed, as add writes the number it gave into it.
            Row r = row(name, date);
            ASSERT_TRUE(rows.add("one", r, std::nullopt, 100, nullptr));
            EXPECT_GT(r.number, 0);
        }
        // Date 15 lies between "a" and "b", so this row would show up in the list of "one" if
        // owners were mixed.
        Row other = row("x", 15);
        ASSERT_TRUE(rows.add("two", other, std::nullopt, 100, nullptr));
    }
    Defaults d(file_);
    auto& rows = d.visitRows();
    // Equal dates keep the order they were added in.
    EXPECT_EQ(names(rows.rows("one")), "a b c d");
    // The date is an inclusive lower bound: 20 keeps both rows dated 20 and drops "a" at 10.
    EXPECT_EQ(names(rows.rows("one", 20)), "b c d");
    EXPECT_EQ(names(rows.rows("two")), "x");
    // The number is taken from the result itself, so this compares every field but the number.
    EXPECT_EQ(rows.rows("one").front(), (Row{rows.rows("one").front().number, idOf("a"), "https://a.example/a",
                                             "Page a", 10}));
    // The first row here is "a", by date, though "b" has the lower number. That is why "b" is
    // missing from the result below, even with its later date.
    const auto all = rows.rows("one");
    // "a" was added second: after its number come "c" and "d".
    EXPECT_EQ(names(rows.rows("one", std::nullopt, all[0].number)), "c d");
}

TEST_F(VisitRowsTest, AddingKeepsTheNewestUpToTheLimitAndDropsRowsBeforeTheDate) {
    Defaults d(file_);
    auto& rows = d.visitRows();
    std::vector<VisitRows::Change> changes;
    // The address of this same vector is handed to add as the source, so a listener can tell whose
    // change it hears of.
    rows.signalChanged().connect([&](const VisitRows::Change& c) { changes.push_back(c); });
    for (int i = 1; i <= 5; ++i) {
        // With a limit of 3, the fourth add drops the row dated 10 and the fifth the row dated 20.
        Row r = row(std::to_string(i), i * 10);
        ASSERT_TRUE(rows.add("one", r, std::nullopt, 3, &changes));
    }
    EXPECT_EQ(names(rows.rows("one")), "3 4 5");
    // One change is sent for each add, also when it trims. The third add just fills the limit, so
    // its removed flag is false; the fourth pushes a row out, so its flag is true.
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_FALSE(changes[2].removed);
    EXPECT_TRUE(changes[3].removed);
    EXPECT_EQ(changes[3].owner, "one");
    EXPECT_EQ(changes[3].source, &changes);

    Row late = row("6", 60);
    // The limit alone would leave "4 5 6". The date 45 also takes the row dated 40, so two rows
    // stay although three are allowed.
    ASSERT_TRUE(rows.add("one", late, 45, 3, nullptr));
    EXPECT_EQ(names(rows.rows("one")), "5 6");
    EXPECT_EQ(rows.count("one"), 2u);
}

TEST_F(VisitRowsTest, AddAllRemoveAndRemoveSince) {
    Defaults d(file_);
    auto& rows = d.visitRows();
    std::vector<Row> many{row("a", 10), row("b", 20), row("c", 30), row("d", 40)};
    // Four rows against a limit of 3: the oldest, dated 10, does not stay.
    ASSERT_TRUE(rows.addAll("one", many, 3, nullptr));
    EXPECT_EQ(names(rows.rows("one")), "b c d");
    // Older than every row of "one", which already has three. It survives because the limit is
    // counted for each owner alone.
    Row kept = row("z", 5);
    ASSERT_TRUE(rows.add("two", kept, std::nullopt, 3, nullptr));

    bool removed = false;
    rows.signalChanged().connect([&](const VisitRows::Change& c) { removed = c.removed; });
    ASSERT_TRUE(rows.remove("one", idOf("c"), nullptr));
    EXPECT_TRUE(removed);
    EXPECT_EQ(names(rows.rows("one")), "b d");
    // The id is already gone, yet the call succeeds. The flag was left true by the first remove,
    // so finding it false shows that a change was sent again, this time with nothing removed.
    ASSERT_TRUE(rows.remove("one", idOf("c"), nullptr));
    EXPECT_FALSE(removed);
    // The date is inclusive: "d" at exactly 40 goes and "b" at 20 stays.
    ASSERT_TRUE(rows.removeSince("one", 40, nullptr));
    EXPECT_EQ(names(rows.rows("one")), "b");
    // Without a date every row of this owner goes, and no other owner's.
    ASSERT_TRUE(rows.removeSince("one", std::nullopt, nullptr));
    EXPECT_TRUE(rows.rows("one").empty());
    EXPECT_EQ(names(rows.rows("two")), "z");
}

TEST_F(VisitRowsTest, TextIsBoundNotRunAsSql) {
    Defaults d(file_);
    auto& rows = d.visitRows();
    // Pasted into a statement, this quote would end the string and the rest would run as commands.
    // Owner, url and title must come back letter for letter.
    const std::string owner = "o'; DROP TABLE visitRows; --";
    Row r{0, idOf("q'"), "https://a.example/?q=');DELETE FROM visitRows;--", "\"t\" 'u'", 1};
    ASSERT_TRUE(rows.add(owner, r, std::nullopt, 10, nullptr));
    // The text only becomes the bytes of an id that no row has, so the remove succeeds and takes
    // nothing.
    ASSERT_TRUE(rows.remove(owner, idOf("x' OR '1'='1"), nullptr));
    ASSERT_EQ(rows.rows(owner).size(), 1u);
    EXPECT_EQ(rows.rows(owner).front().url, r.url);
    EXPECT_EQ(rows.rows(owner).front().title, r.title);
}

TEST_F(VisitRowsTest, ANumberIsNeverGivenTwiceEvenAfterTheNewestRowsGo) {
    Defaults d(file_);
    auto& rows = d.visitRows();
    Row a = row("a", 10), b = row("b", 20), c = row("c", 30), e = row("e", 40);
    ASSERT_TRUE(rows.add("one", a, std::nullopt, 10, nullptr));
    ASSERT_TRUE(rows.add("one", b, std::nullopt, 10, nullptr));
    // "b" had the highest number. A plain SQLite rowid is one more than the largest still in the
    // table, so "c" would get the number of "b" again.
    ASSERT_TRUE(rows.remove("one", b.id, nullptr));
    ASSERT_TRUE(rows.add("one", c, std::nullopt, 10, nullptr));
    EXPECT_GT(c.number, b.number);
    // A reader that had seen "b" still finds "c" as added after it.
    EXPECT_EQ(names(rows.rows("one", std::nullopt, b.number)), "c");
    // With the table empty, such a count would even start over at 1.
    ASSERT_TRUE(rows.removeSince("one", std::nullopt, nullptr));
    EXPECT_EQ(rows.count("one"), 0u);
    ASSERT_TRUE(rows.add("one", e, std::nullopt, 10, nullptr));
    EXPECT_GT(e.number, c.number);
    EXPECT_EQ(rows.count("one"), 1u);
}

namespace {

// Writes rows into the table an earlier version kept, ordered by insert with
// ids as text, as that version did.
void writeEarlierRows(const std::filesystem::path& file,
                      const std::vector<std::tuple<std::string, std::string, std::string, std::string, std::int64_t>>&
                          rows) {
    // An ASSERT that fails in here leaves only this helper; the calling test goes on.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE visits (owner TEXT NOT NULL, id TEXT NOT NULL, url TEXT NOT NULL, "
                           "title TEXT NOT NULL, date INTEGER NOT NULL);"
                           "CREATE INDEX visitsByOwnerAndDate ON visits (owner, date)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO visits (owner, id, url, title, date) VALUES (?1, ?2, ?3, ?4, ?5)",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    for (const auto& [owner, id, url, title, date] : rows) {
        sqlite3_bind_text(insert, 1, owner.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, url.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, date);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        // A statement that has been stepped must be reset before new values can be bound. All five
        // are bound anew for each row, so nothing is carried over.
        sqlite3_reset(insert);
    }
    // The statement goes first, as sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

bool hasTable(const std::filesystem::path& file, const std::string& name) {
    sqlite3* db = nullptr;
    // Uses a connection of its own and asks the schema table, where a row back means the table
    // exists. Opening a missing file makes an empty database, so the answer is then false.
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return found;
}

}  // namespace

TEST_F(VisitRowsTest, RowsOfTheEarlierTableAreMovedOnceKeepingEveryField) {
    const auto first = orvo::Uuid::random(), second = orvo::Uuid::random(), third = orvo::Uuid::random(),
               other = orvo::Uuid::random();
    // Inserted out of date order, two of one date, ids in lower case too;
    // a row whose id is no UUID was never read and still is not, but stays.
    std::string lower = third.string();
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    writeEarlierRows(file_, {{"one", second.string(), "https://a.example/2?q=1#f", "Zweite \xC3\xBC", 200},
                             {"two", other.string(), "https://b.example/", "Other", 150},
                             {"one", first.string(), "https://a.example/1", "First", 100},
                             {"one", "not-an-id", "https://a.example/x", "Broken", 50},
                             {"one", lower, "https://a.example/3", "", 200}});
    // "Zweite" was inserted before the row with the lower-case id, and both are dated 200, so
    // insert order decides. The lower-case text must read as the same id.
    const std::vector<Row> expected{{0, first, "https://a.example/1", "First", 100},
                                    {0, second, "https://a.example/2?q=1#f", "Zweite \xC3\xBC", 200},
                                    {0, third, "https://a.example/3", "", 200}};
    // Takes the list by value, so the caller's rows keep the numbers that are compared after the
    // second opening.
    const auto withoutNumbers = [](std::vector<Row> list) {
        for (auto& r : list)
            r.number = 0;
        return list;
    };
    std::vector<Row> moved;
    {
        Defaults d(file_);
        moved = d.visitRows().rows("one");
        EXPECT_EQ(withoutNumbers(moved), expected);
        EXPECT_EQ(withoutNumbers(d.visitRows().rows("two")),
                  (std::vector<Row>{{0, other, "https://b.example/", "Other", 150}}));
        // Three rows can be read; the fourth is "not-an-id", which the count includes and the list
        // leaves out.
        EXPECT_EQ(d.visitRows().count("one"), 4u);
    }
    EXPECT_FALSE(hasTable(file_, "visits"));
    // Opened again, nothing is moved twice: the same rows with the same numbers.
    Defaults d(file_);
    auto& rows = d.visitRows();
    EXPECT_EQ(rows.rows("one"), moved);
    EXPECT_EQ(rows.count("one"), 4u);
    // A row added now is numbered after the moved ones.
    Row late = row("late", 300);
    ASSERT_TRUE(rows.add("one", late, std::nullopt, 10, nullptr));
    for (const auto& r : moved)
        EXPECT_GT(late.number, r.number);
    // The row that is no visit still counts toward the limit, and as the
    // oldest goes first.
    Row more = row("more", 400);
    // Six rows meet a limit of 4, so two go: "Broken" at 50 and then "First" at 100.
    ASSERT_TRUE(rows.add("one", more, std::nullopt, 4, nullptr));
    EXPECT_EQ(rows.count("one"), 4u);
    // Compares urls because names() would throw on the empty title.
    std::string urls;
    for (const auto& r : rows.rows("one"))
        urls += r.url + " ";
    EXPECT_EQ(urls, "https://a.example/2?q=1#f https://a.example/3 https://a.example/late https://a.example/more ");
}
