#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <string>

#include <sqlite3.h>

#include "platform/Defaults.h"
#include "support/TestEnvironment.h"

using orvo::Bytes;
using orvo::Defaults;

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
    usleep(150 * 1000);
    kill(child, SIGKILL);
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
