#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Defaults.h"
#include "platform/VisitRows.h"
#include "support/TestEnvironment.h"

using orvo::Defaults;
using orvo::VisitRows;
using Row = VisitRows::Row;

namespace {

class VisitRowsTest : public testing::Test {
  protected:
    VisitRowsTest() : file_(orvo::test::makeTempDir("visitrows") / "defaults.sqlite3") {}

    static Row row(const std::string& name, std::int64_t date) {
        return {0, "id-" + name, "https://a.example/" + name, "Page " + name, date};
    }
    static std::string names(const std::vector<Row>& rows) {
        std::string out;
        for (const auto& r : rows)
            out += (out.empty() ? "" : " ") + r.id.substr(3);
        return out;
    }

    std::filesystem::path file_;
};

}  // namespace

TEST_F(VisitRowsTest, RowsComeBackInDateOrderPerOwnerThroughANewConnection) {
    {
        Defaults d(file_);
        auto& rows = d.visitRows();
        for (auto [name, date] : {std::pair{"b", 20}, {"a", 10}, {"c", 20}, {"d", 30}}) {
            Row r = row(name, date);
            ASSERT_TRUE(rows.add("one", r, std::nullopt, 100, nullptr));
            EXPECT_GT(r.number, 0);
        }
        Row other = row("x", 15);
        ASSERT_TRUE(rows.add("two", other, std::nullopt, 100, nullptr));
    }
    Defaults d(file_);
    auto& rows = d.visitRows();
    // Equal dates keep the order they were added in.
    EXPECT_EQ(names(rows.rows("one")), "a b c d");
    EXPECT_EQ(names(rows.rows("one", 20)), "b c d");
    EXPECT_EQ(names(rows.rows("two")), "x");
    EXPECT_EQ(rows.rows("one").front(), (Row{rows.rows("one").front().number, "id-a", "https://a.example/a",
                                             "Page a", 10}));
    const auto all = rows.rows("one");
    // "a" was added second: after its number come "c" and "d".
    EXPECT_EQ(names(rows.rows("one", std::nullopt, all[0].number)), "c d");
}

TEST_F(VisitRowsTest, AddingKeepsTheNewestUpToTheLimitAndDropsRowsBeforeTheDate) {
    Defaults d(file_);
    auto& rows = d.visitRows();
    std::vector<VisitRows::Change> changes;
    rows.signalChanged().connect([&](const VisitRows::Change& c) { changes.push_back(c); });
    for (int i = 1; i <= 5; ++i) {
        Row r = row(std::to_string(i), i * 10);
        ASSERT_TRUE(rows.add("one", r, std::nullopt, 3, &changes));
    }
    EXPECT_EQ(names(rows.rows("one")), "3 4 5");
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_FALSE(changes[2].removed);
    EXPECT_TRUE(changes[3].removed);
    EXPECT_EQ(changes[3].owner, "one");
    EXPECT_EQ(changes[3].source, &changes);

    Row late = row("6", 60);
    ASSERT_TRUE(rows.add("one", late, 45, 3, nullptr));
    EXPECT_EQ(names(rows.rows("one")), "5 6");
    EXPECT_EQ(rows.count("one"), 2u);
}

TEST_F(VisitRowsTest, AddAllRemoveAndRemoveSince) {
    Defaults d(file_);
    auto& rows = d.visitRows();
    std::vector<Row> many{row("a", 10), row("b", 20), row("c", 30), row("d", 40)};
    ASSERT_TRUE(rows.addAll("one", many, 3, nullptr));
    EXPECT_EQ(names(rows.rows("one")), "b c d");
    Row kept = row("z", 5);
    ASSERT_TRUE(rows.add("two", kept, std::nullopt, 3, nullptr));

    bool removed = false;
    rows.signalChanged().connect([&](const VisitRows::Change& c) { removed = c.removed; });
    ASSERT_TRUE(rows.remove("one", "id-c", nullptr));
    EXPECT_TRUE(removed);
    EXPECT_EQ(names(rows.rows("one")), "b d");
    ASSERT_TRUE(rows.remove("one", "id-c", nullptr));
    EXPECT_FALSE(removed);
    ASSERT_TRUE(rows.removeSince("one", 40, nullptr));
    EXPECT_EQ(names(rows.rows("one")), "b");
    ASSERT_TRUE(rows.removeSince("one", std::nullopt, nullptr));
    EXPECT_TRUE(rows.rows("one").empty());
    EXPECT_EQ(names(rows.rows("two")), "z");
}

TEST_F(VisitRowsTest, TextIsBoundNotRunAsSql) {
    Defaults d(file_);
    auto& rows = d.visitRows();
    const std::string owner = "o'; DROP TABLE visits; --";
    Row r{0, "id-'q'", "https://a.example/?q=');DELETE FROM visits;--", "\"t\" 'u'", 1};
    ASSERT_TRUE(rows.add(owner, r, std::nullopt, 10, nullptr));
    ASSERT_TRUE(rows.remove(owner, "x' OR '1'='1", nullptr));
    ASSERT_EQ(rows.rows(owner).size(), 1u);
    EXPECT_EQ(rows.rows(owner).front().url, r.url);
    EXPECT_EQ(rows.rows(owner).front().title, r.title);
}
