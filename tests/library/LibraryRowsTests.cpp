/*
 * Checks how stored visits, bookmarks and closed tabs turn into the entries of a list, working on
 * the data alone with no window. The filter cases run one table of queries through a fixture that
 * holds sample data for the three sections and compare the titles that come back. The day tests
 * build visits at chosen local times and compare whole lists, headers included, so they rest on
 * the same local calendar as the code they call. The last tests pin the date helpers and the fixed
 * texts and raw values of the sections.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>

#include "core/BookmarkStore.h"
#include "core/BrowserStore.h"
#include "library/LibraryDates.h"
#include "library/LibraryRows.h"
#include "library/LibrarySections.h"
#include "platform/Dates.h"
#include "platform/Defaults.h"
#include "support/TestEnvironment.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::system_clock;
using Lines = std::vector<std::string>;

// Text that does not parse marks the test as failed but does not stop it: the fallback address
// lets the caller go on with a valid Url. The fallback is itself parsed on every call, as an
// argument of value_or is evaluated even when it is not used.
Url url(const char* text) {
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(*Url::parse("https://invalid.test/"));
}

// A local time of the day that is `daysAgo` days before today.
Clock::time_point localTime(int daysAgo, int hour, int minute = 0, int second = 0) {
    GDateTime* now = g_date_time_new_now_local();
    // The step back by days starts from noon, a time that clock changes for daylight saving
    // normally leave alone, and only the resulting date is used afterwards.
    GDateTime* today = g_date_time_new_local(g_date_time_get_year(now), g_date_time_get_month(now),
                                             g_date_time_get_day_of_month(now), 12, 0, 0);
    GDateTime* day = g_date_time_add_days(today, -daysAgo);
    // GLib has already carried the date over month and year ends: on 1 March, daysAgo = 1 gives
    // the last day of February here. The result has whole seconds, so it can equal a start of day
    // exactly.
    GDateTime* at = g_date_time_new_local(g_date_time_get_year(day), g_date_time_get_month(day),
                                          g_date_time_get_day_of_month(day), hour, minute, second);
    const auto point = Clock::time_point(std::chrono::seconds(g_date_time_to_unix(at)));
    // Each GLib call above returned a reference owned by this function; they are released only
    // after the time has been read from `at`.
    for (GDateTime* each : {now, today, day, at})
        g_date_time_unref(each);
    return point;
}

// What a list shows, one line per item: "# label" for a day header, the
// title for a row.
Lines describe(const std::vector<LibraryEntry>& entries) {
    Lines lines;
    for (const auto& entry : entries)
        lines.push_back(entry.kind == LibraryEntry::Kind::day ? "# " + entry.label : entry.title);
    return lines;
}

// Leaves out the day headers, so the filter cases hold even when the sample visits of the last 40
// minutes fall on both sides of midnight. A visit without a title still counts, as an empty line.
Lines titles(const std::vector<LibraryEntry>& entries) {
    Lines lines;
    for (const auto& entry : entries)
        if (entry.isRow())
            lines.push_back(entry.title);
    return lines;
}

// ---------------------------------------------------------------------------
// Filtering: a table over the three sections.

struct FilterCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    LibrarySection section;
    const char* query;
    // The expected titles in list order; the comparison fails on a different order or count as
    // well as on a wrong title.
    Lines shown;
};

// GoogleTest builds a new fixture for each case, so no case sees data that another one changed.
class LibraryFilter : public testing::TestWithParam<FilterCase> {
  protected:
    LibraryFilter() : defaults_(test::makeTempDir("library-filter") / "defaults.sqlite3") {
        bookmarks_ = std::make_unique<BookmarkStore>("orvoBookmarks", defaults_);
        bookmarks_->add(
            {{url("https://star.example/Path"), "Star Page"}, {url("https://kept.example/"), "Kept"}});
        // Oldest first, as the store keeps them; all within the last hour.
        const auto now = Clock::now();
        // The texts decide which field a query can hit: "noblank" occurs only in the address of
        // "Solo", and "untitled" only in an address whose title is empty. A lone blank finds just
        // "Weather Today" and "Rust Language", the two titles that contain one.
        visits_ = {
            {Uuid::random(), url("https://www.rust-lang.org/learn"), "Rust Language", now - 40min},
            {Uuid::random(), url("https://weather.example/forecast"), "Weather Today", now - 30min},
            {Uuid::random(), url("https://example.com/NoBlankInTitle"), "Solo", now - 20min},
            {Uuid::random(), url("https://untitled.example/"), "", now - 10min},
        };
        // "onlyinurl" and "another.example" occur in these addresses but in neither title, so the
        // cases that expect no rows for them show that closed tabs are matched by title alone.
        closed_ = {
            {Uuid::random(), url("https://closed.example/onlyinurl"), "Closed Rust", now - 5min},
            {Uuid::random(), url("https://another.example/"), "Another", now - 1min},
        };
    }

    std::vector<LibraryEntry> rows(LibrarySection section, const char* query) const {
        switch (section) {
            case LibrarySection::bookmarks:
                return LibraryRows::bookmarks(*bookmarks_, query);
            case LibrarySection::closed:
                return LibraryRows::closed(closed_, query);
            // History leaves the switch to reach the return below, which gives the function a
            // result on every path. It is the one section that needs the current time, for its day
            // headers.
            case LibrarySection::history:
                break;
        }
        return LibraryRows::history(visits_, query, Clock::now());
    }

    // Declared before the bookmark store because that store is constructed from it; members are
    // destroyed in reverse order, so the store goes first.
    Defaults defaults_;
    std::unique_ptr<BookmarkStore> bookmarks_;
    std::vector<BrowserStore::Visit> visits_;
    std::vector<BrowserStore::ClosedTab> closed_;
};

TEST_P(LibraryFilter, KeepsTheEntriesThatContainTheText) {
    const auto& c = GetParam();
    EXPECT_EQ(titles(rows(c.section, c.query)), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Sections,
    LibraryFilter,
    testing::Values(
        FilterCase{"HistoryAllNewestFirst",
                   LibrarySection::history,
                   "",
                   {"", "Solo", "Weather Today", "Rust Language"}},
        FilterCase{"HistoryCapitalsFindATitle", LibrarySection::history, "RUST", {"Rust Language"}},
        FilterCase{"HistoryCapitalsFindAnAddress",
                   LibrarySection::history,
                   "WEATHER.EXAMPLE",
                   {"Weather Today"}},
        FilterCase{"HistoryAddressInAnyCase", LibrarySection::history, "noblank", {"Solo"}},
        FilterCase{"HistoryUntitledByAddress", LibrarySection::history, "untitled", {""}},
        FilterCase{"HistoryALoneBlank", LibrarySection::history, " ", {"Weather Today", "Rust Language"}},
        FilterCase{"HistoryTextIsNotTrimmed", LibrarySection::history, " LANGUAGE", {"Rust Language"}},
        FilterCase{"HistoryNoMatch", LibrarySection::history, "zzz", {}},
        FilterCase{"ClosedAllMostRecentFirst", LibrarySection::closed, "", {"Another", "Closed Rust"}},
        FilterCase{"ClosedCapitalsFindATitle", LibrarySection::closed, "RUST", {"Closed Rust"}},
        FilterCase{"ClosedAddressIsNotSearched", LibrarySection::closed, "onlyinurl", {}},
        FilterCase{"ClosedHostIsNotSearched", LibrarySection::closed, "another.example", {}},
        FilterCase{"ClosedALoneBlank", LibrarySection::closed, " ", {"Closed Rust"}},
        FilterCase{"BookmarksInStoredOrder", LibrarySection::bookmarks, "", {"Star Page", "Kept"}},
        FilterCase{"BookmarksCapitalsFindAnAddress",
                   LibrarySection::bookmarks,
                   "STAR.EXAMPLE/PATH",
                   {"Star Page"}},
        FilterCase{"BookmarksCapitalsFindATitle", LibrarySection::bookmarks, "KEPT", {"Kept"}},
        FilterCase{"BookmarksALoneBlank", LibrarySection::bookmarks, " ", {"Star Page"}}),
    [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Day groups.

TEST(LibraryDays, NewestDayFirstEachInReverseStoredOrder) {
    // Stored oldest first, except that "early today" and "yesterday noon"
    // were stored after later visits of their days: a day lists its visits
    // in reverse stored order, not by time.
    const std::vector<BrowserStore::Visit> visits = {
        {Uuid::random(), url("https://a.example/"), "two days ago", localTime(2, 10)},
        {Uuid::random(), url("https://b.example/"), "yesterday morning", localTime(1, 9)},
        {Uuid::random(), url("https://c.example/"), "yesterday evening", localTime(1, 18)},
        {Uuid::random(), url("https://d.example/"), "today late", localTime(0, 23, 50)},
        {Uuid::random(), url("https://e.example/"), "early today", localTime(0, 0, 5)},
        {Uuid::random(), url("https://f.example/"), "yesterday noon", localTime(1, 12)},
    };
    // Read backwards, the stored visits begin with "yesterday noon", yet today's group must still
    // come first. Within today, "early today" (0:05) precedes "today late" (23:50) because it was
    // stored later.
    const auto list = LibraryRows::history(visits, "", Clock::now());
    // The expected labels come from the same function as the list's own, so the wording for days
    // other than today is not fixed here.
    const std::string yesterday = LibraryDates::dayLabel(Dates::startOfDay(localTime(1, 12)), Clock::now());
    const std::string earlier = LibraryDates::dayLabel(Dates::startOfDay(localTime(2, 12)), Clock::now());
    EXPECT_EQ(describe(list),
              (Lines{"# Today", "early today", "today late", "# " + yesterday, "yesterday noon",
                     "yesterday evening", "yesterday morning", "# " + earlier, "two days ago"}));
    // The comparison above would also accept identical labels for different days; these two checks
    // rule that out.
    EXPECT_NE(yesterday, "Today");
    EXPECT_NE(yesterday, earlier);
    // Each header carries the first moment of its day.
    EXPECT_EQ(list[0].date, Dates::startOfDay(Clock::now()));
    // Index 3 is yesterday's header, after today's header at 0 and its two rows.
    EXPECT_EQ(list[3].date, Dates::startOfDay(localTime(1, 0)));
}

TEST(LibraryDays, AFilteredDayWithoutMatchHasNoHeader) {
    const std::vector<BrowserStore::Visit> visits = {
        {Uuid::random(), url("https://a.example/"), "kept", localTime(2, 10)},
        {Uuid::random(), url("https://b.example/"), "other", localTime(0, 9)},
    };
    const auto list = LibraryRows::history(visits, "kept", Clock::now());
    // Today's only visit does not match, which leaves the older day's header and its one row. The
    // assertion stops the test before the indexing below if entries are missing.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].kind, LibraryEntry::Kind::day);
    EXPECT_NE(list[0].label, "Today");
    EXPECT_EQ(list[1].title, "kept");
    EXPECT_TRUE(LibraryRows::history(visits, "nothing", Clock::now()).empty());
}

TEST(LibraryDates, StartOfDayTodayLabelAndTimeWithoutSeconds) {
    // The minutes and seconds are digit pairs that the hour cannot produce, whether it is written
    // as 13 or as 1, so finding 45 or 27 in the text later is conclusive.
    const auto afternoon = localTime(3, 13, 45, 27);
    const auto start = Dates::startOfDay(afternoon);
    EXPECT_EQ(start, localTime(3, 0));
    // A start of day must map to itself, since dayLabel is given such values.
    EXPECT_EQ(Dates::startOfDay(start), start);
    EXPECT_EQ(LibraryDates::dayLabel(Dates::startOfDay(Clock::now()), Clock::now()), "Today");
    const std::string other = LibraryDates::dayLabel(start, Clock::now());
    EXPECT_NE(other, "Today");
    // The year is taken from the day itself and not from today, as three days ago can lie in the
    // previous year, for example on 2 January.
    GDateTime* local = g_date_time_new_from_unix_local(
        std::chrono::duration_cast<std::chrono::seconds>(start.time_since_epoch()).count());
    EXPECT_NE(other.find(std::to_string(g_date_time_get_year(local))), std::string::npos) << other;
    g_date_time_unref(local);

    const std::string time = Dates::timeOfDay(afternoon);
    EXPECT_NE(time.find("45"), std::string::npos) << time;
    EXPECT_EQ(time.find("27"), std::string::npos) << "no seconds: " << time;
}

// ---------------------------------------------------------------------------
// The sections.

TEST(LibrarySectionsTable, NamesTextsAndRawValues) {
    struct Row {
        LibrarySection section;
        const char* raw;
        const char* title;
        const char* placeholder;
        const char* empty;
    };
    // The rows stand in the order of LibrarySections::all, because the loop below compares the two
    // by index.
    const Row rows[] = {
        {LibrarySection::history, "history", "History", "Search history",
         "No pages yet. Pages you visit show up here for 30 days."},
        {LibrarySection::bookmarks, "bookmarks", "Bookmarks", "Search bookmarks",
         "No bookmarks yet. Press Ctrl+D, or click the star in the notch, to keep a page."},
        {LibrarySection::closed, "closed", "Recently closed", "Search recently closed",
         "Tabs you close in this window show up here."},
    };
    // A section added without a row here stops the test at this point, before the loop could pair
    // up wrong entries.
    ASSERT_EQ(LibrarySections::all.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(LibrarySections::all[i], row.section) << "sidebar order";
        EXPECT_EQ(LibrarySections::rawValue(row.section), row.raw);
        EXPECT_EQ(LibrarySections::fromRawValue(row.raw), row.section);
        EXPECT_EQ(LibrarySections::title(row.section), row.title);
        EXPECT_EQ(LibrarySections::placeholder(row.section), row.placeholder);
        EXPECT_EQ(LibrarySections::emptyText(row.section), row.empty);
    }
    // Raw values match only exactly: these try an empty text, a capital, a trailing blank, a title
    // in place of the raw value, and a shortened name.
    for (const char* other : {"", "History", "closed ", "recently closed", "bookmark"})
        EXPECT_FALSE(LibrarySections::fromRawValue(other)) << other;
}

}  // namespace
