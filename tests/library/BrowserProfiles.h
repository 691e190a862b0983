#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/BrowserImporter.h"
#include "support/TestEnvironment.h"

namespace orvo::test {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// An open SQLite connection to a browser's database, as the running browser
// holds it: in WAL mode with automatic checkpoints off, so rows written
// after checkpoint() stay in the "-wal" file for as long as it is open.
class BrowserDatabase {
  public:
    explicit BrowserDatabase(const fs::path& file) {
        fs::create_directories(file.parent_path());
        EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK) << file;
        exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    }
    ~BrowserDatabase() { sqlite3_close(db_); }
    BrowserDatabase(const BrowserDatabase&) = delete;
    BrowserDatabase& operator=(const BrowserDatabase&) = delete;

    void exec(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    }
    // Moves everything written so far into the main file.
    void checkpoint() { exec("PRAGMA wal_checkpoint(TRUNCATE);"); }

    static std::string quoted(const std::string& text) {
        std::string out = "'";
        for (char c : text)
            out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    }

  private:
    sqlite3* db_ = nullptr;
};

// Microseconds since 1601, as Chromium stores its times.
inline std::int64_t chromiumTime(Clock::time_point moment) {
    return BrowserImporter::historyTime(BrowserImporter::Kind::chromium, moment);
}
// Microseconds since 1970, as Firefox stores its times.
inline std::int64_t firefoxTime(Clock::time_point moment) {
    return BrowserImporter::historyTime(BrowserImporter::Kind::firefox, moment);
}

struct HistoryRow {
    std::string url;
    std::string title;
    std::int64_t time;
    int hidden = 0;
};

// A Chromium "History" database with its table made and checkpointed, and
// the rows written only to the write-ahead log.
inline std::unique_ptr<BrowserDatabase> makeChromiumHistory(const fs::path& folder,
                                                            const std::vector<HistoryRow>& rows) {
    auto db = std::make_unique<BrowserDatabase>(folder / "History");
    db->exec(
        "CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT, url LONGVARCHAR, title LONGVARCHAR, "
        "visit_count INTEGER DEFAULT 0 NOT NULL, typed_count INTEGER DEFAULT 0 NOT NULL, "
        "last_visit_time INTEGER NOT NULL, hidden INTEGER DEFAULT 0 NOT NULL);");
    db->checkpoint();
    for (const auto& row : rows)
        db->exec("INSERT INTO urls(url, title, last_visit_time, hidden) VALUES(" +
                 BrowserDatabase::quoted(row.url) + ", " + BrowserDatabase::quoted(row.title) + ", " +
                 std::to_string(row.time) + ", " + std::to_string(row.hidden) + ");");
    return db;
}

struct FirefoxBookmark {
    std::string url;
    // Empty for a NULL title.
    std::string title;
    std::vector<std::string> tags;
};

// A Firefox "places.sqlite" with its tables and roots made and
// checkpointed, and the places, bookmarks and tags written only to the
// write-ahead log. Each tag entry is written before its bookmark, as a
// place may list them in any order.
inline std::unique_ptr<BrowserDatabase> makeFirefoxPlaces(
    const fs::path& folder,
    const std::vector<HistoryRow>& history,
    const std::vector<FirefoxBookmark>& bookmarks = {}) {
    auto db = std::make_unique<BrowserDatabase>(folder / "places.sqlite");
    db->exec(
        "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, "
        "rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, "
        "last_visit_date INTEGER, guid TEXT);"
        "CREATE TABLE moz_bookmarks(id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, "
        "parent INTEGER, position INTEGER, title LONGVARCHAR, guid TEXT);"
        "INSERT INTO moz_bookmarks(id, type, parent, title, guid) VALUES"
        "(1, 2, 0, '', 'root________'), (2, 2, 1, 'menu', 'menu________'),"
        "(3, 2, 1, 'toolbar', 'toolbar_____'), (4, 2, 1, 'tags', 'tags________'),"
        "(5, 2, 1, 'unfiled', 'unfiled_____');");
    db->checkpoint();
    for (const auto& row : history)
        db->exec("INSERT INTO moz_places(url, title, last_visit_date) VALUES(" +
                 BrowserDatabase::quoted(row.url) + ", " + BrowserDatabase::quoted(row.title) + ", " +
                 std::to_string(row.time) + ");");
    for (const auto& bookmark : bookmarks) {
        db->exec("INSERT INTO moz_places(url, title) VALUES(" + BrowserDatabase::quoted(bookmark.url) +
                 ", 'page');");
        const std::string place = "(SELECT max(id) FROM moz_places)";
        for (const auto& tag : bookmark.tags) {
            db->exec("INSERT INTO moz_bookmarks(type, parent, title) VALUES(2, 4, " +
                     BrowserDatabase::quoted(tag) + ");");
            db->exec("INSERT INTO moz_bookmarks(type, fk, parent, title) VALUES(1, " + place +
                     ", (SELECT max(id) FROM moz_bookmarks), NULL);");
        }
        const std::string title = bookmark.title.empty() ? "NULL" : BrowserDatabase::quoted(bookmark.title);
        db->exec("INSERT INTO moz_bookmarks(type, fk, parent, title) VALUES(1, " + place + ", 3, " + title +
                 ");");
    }
    return db;
}

inline void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A Firefox-family folder whose "profiles.ini" lists the profiles, each
// relative to the folder.
inline void writeProfilesIni(const fs::path& root, const std::vector<std::string>& profiles) {
    std::string text = "[General]\nStartWithLastProfile=1\n\n";
    for (std::size_t i = 0; i < profiles.size(); ++i)
        text += "[Profile" + std::to_string(i) + "]\nName=p" + std::to_string(i) +
                "\nIsRelative=1\nPath=" + profiles[i] + "\n\n";
    writeFile(root / "profiles.ini", text);
}

// Gives the file a modification time this long before now.
inline void age(const fs::path& file, std::chrono::hours hours) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - hours);
}

inline fs::path configHome() {
    return home() / ".config";
}

}  // namespace orvo::test
