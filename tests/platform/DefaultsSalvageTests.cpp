#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Defaults.h"
#include "support/CraftedPages.h"
#include "support/MemoryPeak.h"
#include "support/TestEnvironment.h"

namespace orvo {
namespace {

using test::CraftedPages;

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::size_t setAsideCount(const std::filesystem::path& file) {
    std::size_t found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(file.filename().string() + ".damaged-") && !name.ends_with("-wal") &&
            !name.ends_with("-shm"))
            ++found;
    }
    return found;
}

std::size_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::stoull(line.substr(std::string_view(field).size())) * 1024;
    return 0;
}

// A defaults file with a few settings, and past its pages a leaf SQLite
// never reached (an orphan: the file fails its check) whose 1,795 cell
// pointers all name one row of `size` bytes, the most a page of 4096 bytes
// has room for beside the cell.
std::string fileOfOneCellPointedAtOften(const std::filesystem::path& file, std::size_t size) {
    {
        Defaults d(file);
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(d.setString("setting" + std::to_string(i), "value " + std::to_string(i)));
    }
    auto pages = CraftedPages::from(readAll(file));
    const std::string record = pages.smallestCell(
        [](std::size_t n) { return CraftedPages::defaultsRecord("crafted", std::string(n, 'c')); }, size);
    pages.addLeafPointedAtOften(record, 1795);
    return pages.file();
}

// A start on the file: it is salvaged once, its one row read once, and the
// damaged file set aside, so the next start is a normal one.
TEST(DefaultsSalvage, AFileOfOneCellPointedAtOftenIsSalvagedOnceAndSetAside) {
    const auto file = test::makeTempDir("defaults") / "defaults.sqlite3";
    const std::string crafted = fileOfOneCellPointedAtOften(file, 10u << 20);
    ASSERT_GE(crafted.size(), 10u << 20);
    writeAll(file, crafted);
    const test::MemoryPeak peak;
    testing::internal::CaptureStderr();
    {
        Defaults d(file);
        const std::size_t held = peak.above();
        ASSERT_TRUE(d.isWritable());
        ASSERT_TRUE(d.salvaged());
        EXPECT_EQ(d.salvaged()->values, 21u);
        EXPECT_EQ(d.stringValue("setting7"), "value 7");
        const auto value = d.stringValue("crafted");
        ASSERT_TRUE(value);
        EXPECT_GT(value->size(), 10u << 20 >> 1);
        EXPECT_EQ(value->find_first_not_of('c'), std::string::npos);
        ASSERT_TRUE(d.trouble());
        EXPECT_NE(d.trouble()->find("damaged"), std::string::npos) << *d.trouble();
        // A few copies of the file at most (about two), where it was once
        // one per pointer.
        EXPECT_LE(held, 6 * crafted.size()) << "file of " << crafted.size();
        d.dismissTrouble();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(setAsideCount(file), 1u);
    Defaults again(file);
    EXPECT_FALSE(again.salvaged());
    EXPECT_FALSE(again.trouble());
    EXPECT_EQ(again.stringValue("setting7"), "value 7");
    EXPECT_EQ(setAsideCount(file), 1u);
}

// A salvage that runs out of memory on the way ends as one that read
// nothing: the file is set aside and said, and the start goes on.
TEST(DefaultsSalvage, ASalvageThatRunsOutOfMemoryStillSetsTheFileAside) {
    if (test::addressSanitizer)
        GTEST_SKIP() << "AddressSanitizer's allocator ends the program with a report where the C library's "
                        "throws std::bad_alloc, so no salvage can run out of memory under it";
    const auto file = test::makeTempDir("defaults") / "defaults.sqlite3";
    const std::string crafted = fileOfOneCellPointedAtOften(file, 48u << 20);
    writeAll(file, crafted);
    const pid_t child = fork();
    if (child == 0) {
        // Room for the start, but not for a copy of the row.
        const rlimit limit{statusBytes("VmSize:") + (24u << 20), statusBytes("VmSize:") + (24u << 20)};
        setrlimit(RLIMIT_AS, &limit);
        int outcome = 0;
        try {
            Defaults d(file);
            if (!d.isWritable())
                outcome = 2;
            else if (!d.salvaged() || !d.trouble() || d.trouble()->find("damaged") == std::string::npos)
                outcome = 3;
            else if (!d.setString("after", "kept"))
                outcome = 4;
        } catch (...) {
            // What would have ended the program.
            outcome = 5;
        }
        _exit(outcome);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the start ended on signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "2: not writable, 3: not said, 4: not kept, 5: an exception ended it";
    EXPECT_EQ(setAsideCount(file), 1u);
    testing::internal::CaptureStderr();
    Defaults again(file);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(again.isWritable());
    EXPECT_EQ(again.stringValue("after"), "kept");
    EXPECT_EQ(setAsideCount(file), 1u);
}

// What the user removes or replaces is gone from the file, so that no
// salvage, reading its pages, can bring it back.
TEST(DefaultsSalvage, ADeletedValuesBytesAreGoneFromTheFile) {
    struct Case {
        const char* name;
        std::size_t size;
        bool replace;
    };
    for (const Case c : {Case{"a small value removed", 40, false},
                         Case{"a large value removed", 50000, false}, Case{"a value replaced", 40, true}}) {
        SCOPED_TRACE(c.name);
        const auto file = test::makeTempDir("defaults") / "defaults.sqlite3";
        std::string secret = "SECRET-";
        while (secret.size() < c.size)
            secret += std::to_string(secret.size()) + "-";
        {
            Defaults d(file);
            ASSERT_TRUE(d.setString("kept", "stays"));
            ASSERT_TRUE(d.setString("private", secret));
        }
        ASSERT_NE(readAll(file).find(secret.substr(0, 24)), std::string::npos) << "the value is in the file";
        {
            Defaults d(file);
            ASSERT_TRUE(c.replace ? d.setString("private", "other") : d.remove("private"));
        }
        for (const char* suffix : {"", "-wal"}) {
            const std::string bytes = readAll(file.string() + suffix);
            EXPECT_EQ(bytes.find("SECRET-"), std::string::npos) << "in the file" << suffix;
        }
        Defaults d(file);
        EXPECT_EQ(d.stringValue("kept"), "stays");
    }
}

// A value larger than any a salvage reads back is refused, and said.
TEST(DefaultsSalvage, AValuePastTheLimitIsRefusedAndSaid) {
    const auto file = test::makeTempDir("defaults") / "defaults.sqlite3";
    Defaults d(file);
    ASSERT_TRUE(d.setString("bookmarks", "[]"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(d.setData("bookmarks", Bytes(Defaults::valueLimit, 'b')));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(d.trouble());
    EXPECT_NE(d.trouble()->find("too large"), std::string::npos) << *d.trouble();
    EXPECT_EQ(d.stringValue("bookmarks"), "[]");
    EXPECT_TRUE(d.setString("bookmarks", "[1]"));
    EXPECT_FALSE(d.trouble());
}

}  // namespace
}  // namespace orvo
