#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "platform/Defaults.h"
#include "platform/VisitRows.h"
#include "support/Limits.h"
#include "support/TestEnvironment.h"

using orvo::Bytes;
using orvo::Defaults;
using orvo::Uuid;
using orvo::VisitRows;

namespace {

std::filesystem::path freshFile() {
    return orvo::test::makeTempDir("defaults") / "defaults.sqlite3";
}

}  // namespace

TEST(Defaults, EachTypeRoundTripsThroughANewConnection) {
    const auto file = freshFile();
    {
        Defaults d(file);
        ASSERT_TRUE(d.isOpen());
        EXPECT_TRUE(d.setBool("flag", false));
        EXPECT_TRUE(d.setInteger("count", -42));
        EXPECT_TRUE(d.setDouble("size", 18.5));
        EXPECT_TRUE(d.setString("engine", "duckduckgo ünïcode"));
        EXPECT_TRUE(d.setData("record", Bytes{0, 1, 2, 255}));
    }
    Defaults d(file);
    EXPECT_EQ(d.boolValue("flag"), false);
    EXPECT_EQ(d.integerValue("count"), -42);
    EXPECT_EQ(d.doubleValue("size"), 18.5);
    EXPECT_EQ(d.stringValue("engine"), "duckduckgo ünïcode");
    EXPECT_EQ(d.dataValue("record"), (Bytes{0, 1, 2, 255}));
    EXPECT_FALSE(d.contains("missing"));
}

TEST(Defaults, WrongTypeReadsAsAbsentButNumbersReadAsBools) {
    Defaults d(freshFile());
    d.setString("text", "true");
    d.setInteger("number", 2);
    d.setDouble("zero", 0.0);
    EXPECT_EQ(d.boolValue("text"), std::nullopt);
    EXPECT_EQ(d.dataValue("text"), std::nullopt);
    EXPECT_EQ(d.stringValue("number"), std::nullopt);
    EXPECT_EQ(d.boolValue("number"), true);
    EXPECT_EQ(d.boolValue("zero"), false);
}

TEST(Defaults, OverwriteChangesTypeAndRemoveMakesAbsent) {
    Defaults d(freshFile());
    d.setBool("k", true);
    d.setString("k", "now text");
    EXPECT_EQ(d.boolValue("k"), std::nullopt);
    EXPECT_EQ(d.stringValue("k"), "now text");
    EXPECT_TRUE(d.remove("k"));
    EXPECT_FALSE(d.contains("k"));
}

TEST(Defaults, CorruptRowReadsAsAbsent) {
    const auto file = freshFile();
    {
        Defaults d(file);
        d.setString("fine", "ok");
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // A Bool whose value is text, and a row with a tag no writer uses.
    sqlite3_exec(db, "INSERT INTO defaults VALUES ('badBool', 1, 'yes'), ('badTag', 99, 1)", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
    Defaults d(file);
    EXPECT_FALSE(d.contains("badBool"));
    EXPECT_FALSE(d.contains("badTag"));
    EXPECT_EQ(d.stringValue("fine"), "ok");
}

TEST(Defaults, ChangeSignalNamesTheKeyAfterTheWrite) {
    Defaults d(freshFile());
    std::vector<std::string> changed;
    std::optional<std::string> seen;
    d.signalChanged().connect([&](const std::string& key) { changed.push_back(key); });
    auto c = d.onChange("engine", [&] { seen = d.stringValue("engine"); });
    d.setString("engine", "bing");
    d.setBool("other", true);
    d.remove("engine");
    d.remove("never-set");
    EXPECT_EQ(changed, (std::vector<std::string>{"engine", "other", "engine"}));
    EXPECT_EQ(seen, std::nullopt);  // the last change was the removal
    c.disconnect();
}

TEST(Defaults, WriterKilledMidWriteLeavesOldOrNewValue) {
    const auto file = freshFile();
    const std::string big(64 * 1024, 'x');
    {
        Defaults d(file);
        d.setString("record", "0:" + big);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Defaults d(file);
        for (int i = 1;; ++i)
            d.setString("record", std::to_string(i) + ":" + big);
    }
    // Killed once it is writing new records, in the middle of one of them.
    bool writing = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !writing && std::chrono::steady_clock::now() < until;) {
        sqlite3* reader = nullptr;
        if (sqlite3_open_v2(file.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(reader, 1000);
            sqlite3_stmt* query = nullptr;
            if (sqlite3_prepare_v2(reader, "SELECT substr(value, 1, 2) FROM defaults WHERE key = 'record'", -1,
                                   &query, nullptr) == SQLITE_OK &&
                sqlite3_step(query) == SQLITE_ROW) {
                const auto* start = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
                writing = start && std::string_view(start) != "0:";
            }
            sqlite3_finalize(query);
        }
        sqlite3_close(reader);
    }
    kill(child, SIGKILL);
    EXPECT_TRUE(writing) << "the writer wrote nothing within 30 s";
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    Defaults d(file);
    ASSERT_TRUE(d.isOpen());
    const auto value = d.stringValue("record");
    ASSERT_TRUE(value.has_value());
    const auto colon = value->find(':');
    ASSERT_NE(colon, std::string::npos);
    EXPECT_EQ(value->substr(colon + 1), big);
    EXPECT_TRUE(d.setString("after", "still writable"));
}

namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::filesystem::path> setAside(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged-") &&
            !entry.path().string().ends_with("-wal") && !entry.path().string().ends_with("-shm"))
            found.push_back(entry.path());
    return found;
}

int count(const std::string& text, const std::string& word) {
    int n = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// What a user's database holds: settings, one large record (a profile's
// bookmarks, say) and visits of two profiles.
struct Stored {
    std::map<std::string, std::string> values;
    std::vector<VisitRows::Row> visits;
};

Stored fillDatabase(const std::filesystem::path& file) {
    Stored stored;
    Defaults d(file);
    for (int i = 0; i < 30; ++i)
        stored.values["setting" + std::to_string(i)] = "value " + std::to_string(i) + std::string(150, 's');
    stored.values["bookmarks"] = std::string(6000, 'b');
    for (const auto& [key, value] : stored.values)
        EXPECT_TRUE(d.setString(key, value));
    for (int i = 0; i < 40; ++i) {
        VisitRows::Row row{0, Uuid::random(), "https://site" + std::to_string(i) + ".example/page",
                           "Page " + std::to_string(i), 1'000'000 + i};
        EXPECT_TRUE(d.visitRows().add(i % 2 ? "one" : "two", row, std::nullopt, 5000, nullptr));
        stored.visits.push_back(row);
    }
    return stored;
}

// The page where a table or index of the file starts, counted from 1.
int rootPage(const std::filesystem::path& file, const char* name) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    int page = 0;
    if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = ?1", -1, &query, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(query, 1, name, -1, SQLITE_STATIC);
        if (sqlite3_step(query) == SQLITE_ROW)
            page = sqlite3_column_int(query, 0);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return page;
}

std::string garblePage(std::string bytes, int page) {
    for (std::size_t at = static_cast<std::size_t>(page - 1) * 4096, end = at + 4096; at < end && at < bytes.size();
         ++at)
        bytes[at] = static_cast<char>((at * 7919) % 251);
    return bytes;
}

}  // namespace

// A damaged file gives up every row that can still be read to a fresh one
// that takes its place; the damaged file is kept as it was under a dated
// name, and the user is told once what happened and how much came back.
TEST(Defaults, ADamagedFileIsSalvagedAndKeptAside) {
    enum class Expect { all, some, none };
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path&, std::string)> damage;
        Expect expect;
    };
    const Case cases[] = {
        {"one index page garbled",
         [](const std::filesystem::path& f, std::string bytes) {
             return garblePage(std::move(bytes), rootPage(f, "visitRowsByNumber"));
         },
         Expect::all},
        {"the key index garbled",
         [](const std::filesystem::path& f, std::string bytes) {
             return garblePage(std::move(bytes), rootPage(f, "sqlite_autoindex_defaults_1"));
         },
         Expect::all},
        {"header overwritten",
         [](const std::filesystem::path&, std::string bytes) {
             bytes.replace(0, 100, std::string(100, '\x5A'));
             return bytes;
         },
         Expect::all},
        {"cut short", [](const std::filesystem::path&, std::string bytes) { return bytes.substr(0, bytes.size() * 2 / 3); },
         Expect::some},
        {"junk", [](const std::filesystem::path&, std::string) { return std::string(8192, 'x'); }, Expect::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = freshFile();
        const Stored stored = fillDatabase(file);
        ASSERT_FALSE(std::filesystem::exists(file.string() + "-wal")) << "the rows are all in the file";
        const std::string damaged = c.damage(file, readAll(file));
        writeAll(file, damaged);

        testing::internal::CaptureStderr();
        {
            Defaults d(file);
            ASSERT_TRUE(d.isOpen());
            ASSERT_TRUE(d.isWritable());
            ASSERT_TRUE(d.salvaged());
            const auto& salvage = *d.salvaged();
            std::size_t values = 0;
            for (const auto& [key, value] : stored.values)
                if (const auto read = d.stringValue(key)) {
                    EXPECT_EQ(*read, value) << key;
                    ++values;
                }
            std::size_t visits = 0;
            for (const char* owner : {"one", "two"})
                for (const auto& row : d.visitRows().rows(owner)) {
                    EXPECT_NE(std::find(stored.visits.begin(), stored.visits.end(), row), stored.visits.end())
                        << row.url;
                    ++visits;
                }
            EXPECT_EQ(salvage.values, values);
            EXPECT_EQ(salvage.visits, visits);
            switch (c.expect) {
                case Expect::all:
                    EXPECT_EQ(values, stored.values.size());
                    EXPECT_EQ(visits, stored.visits.size());
                    break;
                case Expect::some:
                    EXPECT_GT(values + visits, 0u);
                    break;
                case Expect::none:
                    EXPECT_EQ(values + visits, 0u);
                    break;
            }
            // The user is told once, in words, with the counts; a write that
            // goes through leaves it there until it is read.
            ASSERT_TRUE(d.trouble());
            const std::string told = *d.trouble();
            EXPECT_NE(told.find("damaged"), std::string::npos) << told;
            EXPECT_NE(told.find(salvage.keptAs.filename().string()), std::string::npos) << told;
            if (c.expect == Expect::none) {
                EXPECT_NE(told.find("nothing in it could be read"), std::string::npos) << told;
            } else {
                EXPECT_NE(told.find(std::to_string(values) + " saved item"), std::string::npos) << told;
                EXPECT_NE(told.find(std::to_string(visits) + " visit"), std::string::npos) << told;
            }
            EXPECT_TRUE(d.setString("after", "kept"));
            VisitRows::Row next{0, Uuid::random(), "https://after.example/", "After", 2'000'000};
            EXPECT_TRUE(d.visitRows().add("one", next, std::nullopt, 5000, nullptr));
            EXPECT_EQ(d.trouble(), told);
            d.dismissTrouble();
            EXPECT_FALSE(d.trouble());
            EXPECT_TRUE(d.setInteger("count", 2));
            EXPECT_FALSE(d.trouble());

            const auto aside = setAside(file);
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(aside[0], salvage.keptAs);
            EXPECT_EQ(readAll(aside[0]), damaged);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count(said, "orvo:"), 1) << said;
        EXPECT_NE(said.find("damaged"), std::string::npos) << said;

        // The next start finds the fresh database sound and says nothing.
        testing::internal::CaptureStderr();
        Defaults again(file);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(again.salvaged());
        EXPECT_FALSE(again.trouble());
        EXPECT_EQ(again.stringValue("after"), "kept");
        // The counts kept beside the rows agree with the rows copied.
        EXPECT_EQ(again.visitRows().count("one"), again.visitRows().rows("one").size());
        EXPECT_EQ(setAside(file).size(), 1u);
        for (const char* left : {".reading", ".salvaged"})
            EXPECT_FALSE(std::filesystem::exists(file.string() + left)) << left;
    }
}

namespace {

// How many rows of each table a damage to one page of the file may take:
// the rows on it, or the one whose overflow it carries. Read with SQLite's
// own page statistics.
struct AtStake {
    std::size_t values = 0;
    std::size_t visits = 0;
};

std::map<int, AtStake> rowsByPage(const std::filesystem::path& file) {
    std::map<int, AtStake> pages;
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT pageno, name, pagetype, ncell FROM dbstat", -1, &query, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    while (query && sqlite3_step(query) == SQLITE_ROW) {
        const int page = sqlite3_column_int(query, 0);
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(query, 1));
        const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(query, 2));
        const auto cells = static_cast<std::size_t>(sqlite3_column_int(query, 3));
        auto& stake = pages[page];
        // A table's inner pages hold keys only; a table without row ids
        // keeps rows on its inner pages too.
        const std::size_t rows = type == "overflow" ? 1 : type == "leaf" || name == "visitRows" ? cells : 0;
        if (name == "defaults")
            stake.values += rows;
        else if (name == "visitRows")
            stake.visits += rows;
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return pages;
}

// The rows a table of the file holds, read apart from Defaults.
std::size_t rowsIn(const std::filesystem::path& file, const char* table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    std::size_t rows = 0;
    if (sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM ") + table).c_str(), -1, &query, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW)
        rows = static_cast<std::size_t>(sqlite3_column_int64(query, 0));
    sqlite3_finalize(query);
    sqlite3_close(db);
    return rows;
}

// How many of the stored rows `d` holds as they were stored.
std::pair<std::size_t, std::size_t> rowsKept(Defaults& d, const Stored& stored) {
    std::size_t values = 0;
    for (const auto& [key, value] : stored.values)
        values += d.stringValue(key) == value;
    std::size_t visits = 0;
    for (const char* owner : {"one", "two"})
        for (const auto& row : d.visitRows().rows(owner))
            visits += std::find(stored.visits.begin(), stored.visits.end(), row) != stored.visits.end();
    return {values, visits};
}

}  // namespace

// Whichever page of the file is damaged, the first (which leads SQLite to
// every table) included, every row on the pages left whole comes back, and
// the notice counts what did.
TEST(Defaults, EveryRowOnAWholePageSurvivesAnyOneDamagedPage) {
    const auto model = freshFile();
    fillDatabase(model);
    const auto stakes = rowsByPage(model);
    const auto pages = static_cast<int>(std::filesystem::file_size(model) / 4096);
    ASSERT_GE(pages, 6);
    struct Case {
        std::string name;
        int page;
        std::size_t from;
    };
    std::vector<Case> cases{{"the first page past the header", 1, 100}};
    for (int page = 1; page <= pages; ++page)
        cases.push_back({"page " + std::to_string(page), page, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = freshFile();
        const Stored stored = fillDatabase(file);
        std::string damaged = readAll(file);
        const std::string whole = garblePage(damaged, c.page);
        const std::size_t start = static_cast<std::size_t>(c.page - 1) * 4096 + c.from;
        damaged.replace(start, 4096 - c.from, whole, start, 4096 - c.from);
        writeAll(file, damaged);
        const AtStake lost = stakes.count(c.page) ? stakes.at(c.page) : AtStake{};

        testing::internal::CaptureStderr();
        Defaults d(file);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(d.salvaged());
        const auto [values, visits] = rowsKept(d, stored);
        EXPECT_GE(values, stored.values.size() - lost.values);
        EXPECT_GE(visits, stored.visits.size() - lost.visits);
        // What the notice counts is what the fresh file holds.
        const auto& salvage = *d.salvaged();
        EXPECT_EQ(salvage.values, rowsIn(file, "defaults"));
        EXPECT_EQ(salvage.visits, rowsIn(file, "visitRows"));
        ASSERT_TRUE(d.trouble());
        EXPECT_NE(d.trouble()->find(std::to_string(salvage.values) + " saved item"), std::string::npos)
            << *d.trouble();
        EXPECT_NE(d.trouble()->find(std::to_string(salvage.visits) + " visit"), std::string::npos) << *d.trouble();
        EXPECT_TRUE(readAll(salvage.keptAs) == damaged) << "the damaged file is kept as found";
    }
}

namespace {

std::uint32_t word(const std::string& bytes, std::size_t at, bool big) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(big ? i : 3 - i)]);
        value = value << 8 | byte;
    }
    return value;
}

void putWord(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 3; i >= 0; --i, value >>= 8)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
}

// Makes the checksums of every frame of a WAL journal valid for what the
// frames now hold, as a journal written that way would be.
void signJournal(std::string& wal, std::size_t pageSize) {
    const bool big = word(wal, 0, true) & 1;
    std::uint32_t s0 = word(wal, 24, true);
    std::uint32_t s1 = word(wal, 28, true);
    const auto sum = [&](std::size_t at, std::size_t size) {
        for (std::size_t i = 0; i < size; i += 8) {
            s0 += word(wal, at + i, big) + s1;
            s1 += word(wal, at + i + 4, big) + s0;
        }
    };
    for (std::size_t frame = 32; frame + 24 + pageSize <= wal.size(); frame += 24 + pageSize) {
        sum(frame, 8);
        sum(frame + 24, pageSize);
        putWord(wal, frame + 16, s0);
        putWord(wal, frame + 20, s1);
    }
}

}  // namespace

// Transactions left in the journal by a crash, one page of it garbled with
// checksums that still hold: the files are kept as they were found, and the
// rows the file itself held whole on that page come back with the rest.
TEST(Defaults, AGarbledJournalPageGivesBackTheRowsTheFileHeldOnIt) {
    const auto file = freshFile();
    const Stored stored = fillDatabase(file);
    const int visitPage = rootPage(file, "visitRows");
    ASSERT_GT(visitPage, 1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A run that stops without closing the file.
        Defaults d(file);
        for (int i = 0; i < 5; ++i) {
            d.setString("later" + std::to_string(i), "written after");
            VisitRows::Row row{0, Uuid::random(), "https://later.example/" + std::to_string(i), "Later",
                               3'000'000 + i};
            d.visitRows().add("one", row, std::nullopt, 5000, nullptr);
        }
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::filesystem::path journal = file.string() + "-wal";
    std::string wal = readAll(journal);
    const std::size_t frameSize = 24 + 4096;
    std::size_t last = 0;
    for (std::size_t frame = 32; frame + frameSize <= wal.size(); frame += frameSize)
        if (word(wal, frame, true) == static_cast<std::uint32_t>(visitPage))
            last = frame;
    ASSERT_NE(last, 0u) << "the journal holds the visits' page";
    for (std::size_t at = last + 24; at < last + frameSize; ++at)
        wal[at] = static_cast<char>((at * 7919) % 251);
    signJournal(wal, 4096);
    writeAll(journal, wal);
    const std::string mainFound = readAll(file);
    std::filesystem::remove(file.string() + "-shm");

    testing::internal::CaptureStderr();
    Defaults d(file);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(d.salvaged()) << said;
    const auto [values, visits] = rowsKept(d, stored);
    EXPECT_EQ(values, stored.values.size());
    EXPECT_EQ(visits, stored.visits.size());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(d.stringValue("later" + std::to_string(i)), "written after");
    // Byte for byte as found: the file and its journal.
    const auto& keptAs = d.salvaged()->keptAs;
    const std::string keptMain = readAll(keptAs);
    const std::string keptJournal = readAll(keptAs.string() + "-wal");
    EXPECT_TRUE(keptMain == mainFound) << keptMain.size() << " bytes kept of " << mainFound.size();
    EXPECT_TRUE(keptJournal == wal) << keptJournal.size() << " bytes of the journal kept of " << wal.size();
}

// A stop right after a salvage, before the user was told: the next start
// tells what was recovered, until it is read.
TEST(Defaults, ASalvageIsToldAfterAStopThatFollowsIt) {
    const auto file = freshFile();
    const Stored stored = fillDatabase(file);
    writeAll(file, garblePage(readAll(file), rootPage(file, "visitRowsByNumber")));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Defaults d(file);
        if (!d.salvaged())
            _exit(3);
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the salvage didn't run";

    {
        Defaults d(file);
        ASSERT_TRUE(d.salvaged());
        EXPECT_EQ(d.salvaged()->values, stored.values.size());
        EXPECT_EQ(d.salvaged()->visits, stored.visits.size());
        const auto aside = setAside(file);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(d.salvaged()->keptAs, aside[0]);
        ASSERT_TRUE(d.trouble());
        EXPECT_NE(d.trouble()->find(std::to_string(stored.visits.size()) + " visits"), std::string::npos)
            << *d.trouble();
        EXPECT_NE(d.trouble()->find(aside[0].filename().string()), std::string::npos) << *d.trouble();
        d.dismissTrouble();
        EXPECT_FALSE(d.trouble());
    }
    Defaults again(file);
    EXPECT_FALSE(again.salvaged());
    EXPECT_FALSE(again.trouble());
}

// How many of this process's open descriptors refer to `file`.
int openDescriptorsOf(const std::filesystem::path& file) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec && target == file)
            ++n;
    }
    return n;
}

// Damage found by a write while the visit rows hold prepared statements:
// the damaged connection is let go rather than kept open on the file set
// aside, and the rows go on in the salvaged database.
TEST(Defaults, DamageFoundWhileOpenLetsTheOldConnectionGo) {
    const auto file = freshFile();
    Defaults d(file);
    VisitRows::Row row{0, Uuid::random(), "https://a.example/", "A", 1000};
    ASSERT_TRUE(d.visitRows().add("p", row, std::nullopt, 5000, nullptr));
    ASSERT_EQ(d.visitRows().count("p"), 1u);
    ASSERT_TRUE(d.setString("before", "b"));

    // Another connection leaves a schema the first can't read.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA writable_schema=ON;"
                           "UPDATE sqlite_schema SET sql='CREATE TABLE defaults (' WHERE name='defaults';"
                           "PRAGMA schema_version=1000;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);
    sqlite3_close(other);

    testing::internal::CaptureStderr();
    EXPECT_TRUE(d.setString("after", "kept"));
    const std::string said = testing::internal::GetCapturedStderr();
    const auto aside = setAside(file);
    ASSERT_EQ(aside.size(), 1u) << said;

    // The visits, which the damage left readable, are salvaged.
    EXPECT_EQ(d.visitRows().count("p"), 1u);
    VisitRows::Row next{0, Uuid::random(), "https://b.example/", "B", 2000};
    EXPECT_TRUE(d.visitRows().add("p", next, std::nullopt, 5000, nullptr));
    EXPECT_EQ(d.visitRows().count("p"), 2u);
    EXPECT_EQ(d.stringValue("after"), "kept");
    EXPECT_EQ(openDescriptorsOf(aside[0]), 0);
}

TEST(Defaults, FailedWritesAreSaidOnceUntilAWriteSucceeds) {
    const auto file = freshFile();
    Defaults d(file);
    ASSERT_TRUE(d.setInteger("before", 1));

    // Another process holds the write lock for longer than the wait.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    int changes = 0;
    auto connection = d.signalChanged().connect([&](const std::string&) { ++changes; });

    testing::internal::CaptureStderr();
    EXPECT_FALSE(d.setInteger("during", 2));
    EXPECT_FALSE(d.remove("before"));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(said, "orvo:"), 1) << said;
    EXPECT_NE(said.find("\"during\""), std::string::npos) << said;
    EXPECT_EQ(changes, 0);

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(d.setInteger("after", 3));
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(d.setInteger("later", 4));
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(said, "orvo:"), 1) << said;
    EXPECT_NE(said.find("\"later\""), std::string::npos) << said;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(d.integerValue("before"), 1);
    EXPECT_EQ(d.integerValue("after"), 3);
    EXPECT_EQ(changes, 1);
}

// Stored data that can't be written still reads, and the user is told once.
// What blocks the writes fails for every user, root included: the journal a
// WAL database needs beside it can't be made, its name taken by a folder, as
// a folder that can't be written or a full disk leave it unmade.
TEST(Defaults, AFileThatCantBeWrittenIsReadAndSaidOnce) {
    const auto file = freshFile();
    {
        Defaults d(file);
        ASSERT_TRUE(d.setString("kept", "value"));
        ASSERT_TRUE(d.setBool("onboarded", true));
        EXPECT_TRUE(d.isWritable());
        EXPECT_FALSE(d.trouble());
    }
    std::filesystem::create_directory(file.string() + "-wal");

    testing::internal::CaptureStderr();
    Defaults d(file);
    int changes = 0;
    auto connection = d.signalTrouble().connect([&] { ++changes; });
    EXPECT_TRUE(d.isOpen());
    EXPECT_FALSE(d.isWritable());
    EXPECT_EQ(d.stringValue("kept"), "value");
    EXPECT_EQ(d.boolValue("onboarded"), true);
    ASSERT_TRUE(d.trouble());
    EXPECT_NE(d.trouble()->find("can't save changes"), std::string::npos) << *d.trouble();
    EXPECT_FALSE(d.setString("kept", "new"));
    EXPECT_FALSE(d.remove("kept"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(said, "orvo:"), 1) << said;
    EXPECT_EQ(changes, 0) << "the failed writes tell nothing new";
    EXPECT_EQ(d.stringValue("kept"), "value");
    d.dismissTrouble();
    EXPECT_FALSE(d.trouble());
    EXPECT_FALSE(d.setString("kept", "again"));
    EXPECT_FALSE(d.trouble()) << "said again before any write went through";
}

// A database that can't be opened at all reads nothing, and says that what
// was stored can't be read rather than pass for a first start. A folder in
// its place is the file that is wrong, not the folder around it.
TEST(Defaults, AFileThatCantBeOpenedIsSaidNotTakenForNone) {
    const auto file = freshFile();
    std::filesystem::create_directory(file);
    testing::internal::CaptureStderr();
    Defaults d(file);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(d.isOpen());
    EXPECT_FALSE(d.isWritable());
    ASSERT_TRUE(d.trouble());
    EXPECT_NE(d.trouble()->find("can't read its saved"), std::string::npos) << *d.trouble();
    EXPECT_NE(d.trouble()->find("isn't an ordinary file"), std::string::npos) << *d.trouble();
    EXPECT_NE(said.find("not a plain file"), std::string::npos) << said;
    EXPECT_FALSE(d.setString("other", "value"));
    EXPECT_TRUE(std::filesystem::is_directory(file)) << "the folder is left as it was";
}

// A pipe or a device in place of the database or its journal is never
// opened, since SQLite would wait on it for good: the start goes on and says
// what it says of a database it can't read.
TEST(Defaults, APipeInPlaceOfTheFileOrItsJournalIsNotWaitedOn) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        SCOPED_TRACE(std::string("a pipe as defaults.sqlite3") + suffix);
        const auto file = freshFile();
        if (*suffix) {
            Defaults d(file);
            ASSERT_TRUE(d.setString("kept", "value"));
        }
        std::filesystem::remove(file.string() + suffix);
        ASSERT_EQ(mkfifo((file.string() + suffix).c_str(), 0600), 0);
        // In a process of its own, which the limit ends, so that a start
        // that waits fails the test rather than hangs it.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(static_cast<unsigned>(orvo::test::patience.count()));
            testing::internal::CaptureStderr();
            Defaults d(file);
            const std::string said = testing::internal::GetCapturedStderr();
            const bool told = d.trouble() && d.trouble()->find("can't read its saved") != std::string::npos &&
                              d.trouble()->find("isn't an ordinary file") != std::string::npos &&
                              said.find("not a plain file") != std::string::npos;
            const bool nothingKept = !d.isOpen() && !d.setString("other", "value") && !d.contains("kept");
            _exit(told && nothingKept ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << "the start waited on the pipe";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        struct stat info {};
        ASSERT_EQ(stat((file.string() + suffix).c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is left as it was";
    }
}

namespace {

// A disk that fills up and is emptied again, as SQLite's file layer meets
// it: while `full`, every write and every growth of a file fails as the
// system fails them with no space left, and the system's error is ENOSPC.
namespace fulldisk {

bool full = false;
sqlite3_vfs* real = nullptr;
sqlite3_vfs vfs;
sqlite3_io_methods methods;

struct File {
    sqlite3_file base;
    sqlite3_file* inner;
};

sqlite3_file* inner(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->inner;
}

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<File*>(f);
    file->inner = reinterpret_cast<sqlite3_file*>(file + 1);
    const int code = real->xOpen(real, name, file->inner, flags, outFlags);
    file->base.pMethods = code == SQLITE_OK ? &methods : nullptr;
    return code;
}

void install() {
    real = sqlite3_vfs_find(nullptr);
    vfs = *real;
    vfs.zName = "fulldisk";
    vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    vfs.xOpen = open;
    vfs.xGetLastError = [](sqlite3_vfs*, int n, char* text) {
        return full ? ENOSPC : real->xGetLastError(real, n, text);
    };
    methods = sqlite3_io_methods{
        3,
        [](sqlite3_file* f) { return inner(f)->pMethods->xClose(inner(f)); },
        [](sqlite3_file* f, void* to, int n, sqlite3_int64 at) { return inner(f)->pMethods->xRead(inner(f), to, n, at); },
        [](sqlite3_file* f, const void* from, int n, sqlite3_int64 at) {
            return full ? SQLITE_FULL : inner(f)->pMethods->xWrite(inner(f), from, n, at);
        },
        [](sqlite3_file* f, sqlite3_int64 size) { return inner(f)->pMethods->xTruncate(inner(f), size); },
        [](sqlite3_file* f, int flags) { return inner(f)->pMethods->xSync(inner(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) { return inner(f)->pMethods->xFileSize(inner(f), size); },
        [](sqlite3_file* f, int lock) { return inner(f)->pMethods->xLock(inner(f), lock); },
        [](sqlite3_file* f, int lock) { return inner(f)->pMethods->xUnlock(inner(f), lock); },
        [](sqlite3_file* f, int* out) { return inner(f)->pMethods->xCheckReservedLock(inner(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return inner(f)->pMethods->xFileControl(inner(f), op, arg); },
        [](sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); },
        [](sqlite3_file* f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); },
        [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
            // Growing the shared memory file writes to the disk.
            return full && extend ? SQLITE_IOERR_SHMSIZE
                                  : inner(f)->pMethods->xShmMap(inner(f), region, size, extend, out);
        },
        [](sqlite3_file* f, int offset, int n, int flags) {
            return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags);
        },
        [](sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); },
        [](sqlite3_file* f, int remove) { return inner(f)->pMethods->xShmUnmap(inner(f), remove); },
        [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
            return inner(f)->pMethods->xFetch(inner(f), at, n, out);
        },
        [](sqlite3_file* f, sqlite3_int64 at, void* p) { return inner(f)->pMethods->xUnfetch(inner(f), at, p); },
    };
    sqlite3_vfs_register(&vfs, 1);
}

void uninstall() {
    sqlite3_vfs_register(real, 1);
    sqlite3_vfs_unregister(&vfs);
    full = false;
}

}  // namespace fulldisk

}  // namespace

// A full disk is called one, at start and later, and the trouble goes with
// the first write that goes through once there is room again.
TEST(Defaults, AFullDiskIsSaidAsOneAndForgottenOnceWritesGoThrough) {
    fulldisk::install();
    const auto file = freshFile();
    {
        Defaults d(file);
        ASSERT_TRUE(d.setString("kept", "value"));
    }
    std::filesystem::remove(file.string() + "-shm");

    fulldisk::full = true;
    testing::internal::CaptureStderr();
    {
        Defaults d(file);
        EXPECT_EQ(d.stringValue("kept"), "value");
        EXPECT_FALSE(d.isWritable());
        ASSERT_TRUE(d.trouble());
        EXPECT_NE(d.trouble()->find("the disk is full"), std::string::npos) << *d.trouble();
        EXPECT_FALSE(d.setString("kept", "new"));
        EXPECT_TRUE(d.trouble());

        // Room again: the next write goes through and the notice goes.
        fulldisk::full = false;
        EXPECT_TRUE(d.setString("kept", "new"));
        EXPECT_TRUE(d.isWritable());
        EXPECT_FALSE(d.trouble());
        VisitRows::Row row{0, Uuid::random(), "https://a.example/", "A", 1000};
        EXPECT_TRUE(d.visitRows().add("p", row, std::nullopt, 5000, nullptr));

        // Full while running: said as full, gone again with room.
        fulldisk::full = true;
        EXPECT_FALSE(d.setString("later", "value"));
        ASSERT_TRUE(d.trouble());
        EXPECT_NE(d.trouble()->find("the disk is full"), std::string::npos) << *d.trouble();
        fulldisk::full = false;
        VisitRows::Row next{0, Uuid::random(), "https://b.example/", "B", 2000};
        EXPECT_TRUE(d.visitRows().add("p", next, std::nullopt, 5000, nullptr));
        EXPECT_FALSE(d.trouble());
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("No space left"), std::string::npos) << said;
    fulldisk::uninstall();

    Defaults again(file);
    EXPECT_EQ(again.stringValue("kept"), "new");
    EXPECT_EQ(again.visitRows().count("p"), 2u);
}
