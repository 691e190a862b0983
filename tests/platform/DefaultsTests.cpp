#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "platform/Defaults.h"
#include "platform/VisitRows.h"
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

// The bytes of a sound database holding many values.
std::string soundDatabase(const std::filesystem::path& file) {
    {
        Defaults d(file);
        for (int i = 0; i < 200; ++i)
            d.setString("key" + std::to_string(i), std::string(1000, static_cast<char>('a' + i % 26)));
    }
    return readAll(file);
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

}  // namespace

// A damaged file is kept aside under a dated name, a fresh database takes its
// place and works from then on, and the user is told once.
TEST(Defaults, DamagedFileIsMovedAsideAndAFreshOneStarted) {
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path&)> damage;
    };
    const Case cases[] = {
        {"junk", [](const std::filesystem::path&) { return std::string(8192, 'x'); }},
        {"cut to its header", [](const std::filesystem::path& f) { return soundDatabase(f).substr(0, 100); }},
        {"cut in half",
         [](const std::filesystem::path& f) {
             const std::string bytes = soundDatabase(f);
             return bytes.substr(0, bytes.size() / 2);
         }},
        {"pages overwritten",
         [](const std::filesystem::path& f) {
             std::string bytes = soundDatabase(f);
             for (std::size_t at = 4096; at + 64 < bytes.size(); at += 4096)
                 bytes.replace(at, 64, std::string(64, '\xA5'));
             return bytes;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = freshFile();
        const std::string damaged = c.damage(file);
        std::filesystem::remove(file.string() + "-wal");
        std::filesystem::remove(file.string() + "-shm");
        writeAll(file, damaged);

        testing::internal::CaptureStderr();
        {
            Defaults d(file);
            ASSERT_TRUE(d.isOpen());
            EXPECT_FALSE(d.contains("key1"));
            EXPECT_TRUE(d.setString("after", "kept"));
            EXPECT_TRUE(d.setInteger("count", 2));
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count(said, "orvo:"), 1) << said;
        EXPECT_NE(said.find("damaged"), std::string::npos) << said;

        const auto aside = setAside(file);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readAll(aside[0]), damaged);
        EXPECT_NE(said.find(aside[0].string()), std::string::npos) << said;

        // The next start finds the fresh database sound and says nothing.
        testing::internal::CaptureStderr();
        Defaults again(file);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(again.stringValue("after"), "kept");
        EXPECT_EQ(setAside(file).size(), 1u);
    }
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
// aside, and the rows go on in the fresh database.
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

    EXPECT_EQ(d.visitRows().count("p"), 0u);
    VisitRows::Row next{0, Uuid::random(), "https://b.example/", "B", 2000};
    EXPECT_TRUE(d.visitRows().add("p", next, std::nullopt, 5000, nullptr));
    EXPECT_EQ(d.visitRows().count("p"), 1u);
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
// was stored can't be read rather than pass for a first start.
TEST(Defaults, AFileThatCantBeOpenedIsSaidNotTakenForNone) {
    const auto file = freshFile();
    std::filesystem::create_directory(file);
    testing::internal::CaptureStderr();
    Defaults d(file);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(d.isOpen());
    EXPECT_FALSE(d.isWritable());
    ASSERT_TRUE(d.trouble());
    EXPECT_NE(d.trouble()->find("can't read its saved"), std::string::npos) << *d.trouble();
}
