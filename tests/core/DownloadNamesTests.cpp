/*
 * Checks how a suggested name becomes a file in a download folder. claim picks a free name and
 * creates an empty file under it, while numbered builds the name for a given counter within a byte
 * limit. Claimed files stay on disk, so each claim in a folder changes what the next one finds,
 * and the order of calls matters.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <fstream>

#include "core/DownloadNames.h"
#include "support/TestEnvironment.h"

using namespace orvo;
namespace fs = std::filesystem;

namespace {

// A Downloads folder holding a few files, a folder and a dangling link.
class DownloadsFolder : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = test::makeTempDir("Downloads");
        // The text "old" marks these files: one that had been reused or emptied by a claim would
        // show it.
        for (const char* name : {"report.pdf", "report 2.pdf", "archive.tar.gz", "README", "taken.txt"})
            std::ofstream(folder_ / name) << "old";
        fs::create_directory(folder_ / "photos.zip");
        // The target is never created. A plain existence test follows the link and calls the name
        // free, although the folder already has an entry there.
        fs::create_symlink(outside() / "target.txt", folder_ / "link.txt");
    }
    // The path lies beside the folder and includes its name, so each temporary folder has its own.
    fs::path outside() const { return folder_.parent_path() / ("outside-" + folder_.filename().string()); }

    fs::path folder_;
};

}  // namespace

TEST_F(DownloadsFolder, NamingRules) {
    const std::string longBase(300, 'a');
    std::string longAccented;
    for (int i = 0; i < 200; ++i)
        longAccented += "\xC3\xA9";  // é
    struct Case {
        std::string suggested;
        std::string expected;
    };
    // The rows share one folder and run in order: ".profile" takes "download", so the empty name
    // gets "download 2". "report.pdf" goes to 3 because 2 exists already. The number goes before
    // the last extension only, and only the last part of a path is used, with a colon turned into
    // a dash.
    const Case cases[] = {
        {"notes.txt", "notes.txt"},
        {"report.pdf", "report 3.pdf"},
        {"archive.tar.gz", "archive.tar 2.gz"},
        {"README", "README 2"},
        {"photos.zip", "photos 2.zip"},
        {"link.txt", "link 2.txt"},
        {".profile", "download"},
        {"", "download 2"},
        {".", "download 3"},
        {"..", "download 4"},
        {"a/..", "download 5"},
        {"a:b.txt", "a-b.txt"},
        {"x/y/z.zip", "z.zip"},
        {"../../../etc/passwd", "passwd"},
        {"/etc/hosts", "hosts"},
        {"folder/", "folder"},
        {"C:\\temp\\x.txt", "C-\\temp\\x.txt"},
        {"r\xC3\xA9sum\xC3\xA9 (final) #1.pdf", "r\xC3\xA9sum\xC3\xA9 (final) #1.pdf"},
        {"taken.txt", "taken 2.txt"},
        {"taken.txt", "taken 3.txt"},
    };
    for (const auto& c : cases) {
        const auto file = DownloadNames::claim(folder_, c.suggested);
        ASSERT_TRUE(file) << c.suggested;
        EXPECT_EQ(file->filename().string(), c.expected) << c.suggested;
        EXPECT_EQ(file->parent_path(), folder_) << c.suggested;
        // symlink_status looks at the entry itself, so a claim that returned the link would fail
        // here.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(*file))) << c.suggested;
        EXPECT_EQ(fs::file_size(*file), 0u) << c.suggested;
    }
    EXPECT_FALSE(fs::exists(outside() / "target.txt")) << "a link is never followed";
    std::ifstream old(folder_ / "report.pdf");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
    EXPECT_TRUE(fs::is_directory(folder_ / "photos.zip"));
}

TEST_F(DownloadsFolder, NameTooLongForTheFileSystemIsCutKeepingItsExtension) {
    const std::size_t limit = DownloadNames::maxNameBytes(folder_);
    // The bound also keeps the unsigned limit - 8 below from wrapping round.
    ASSERT_GT(limit, 100u);
    std::string accented;
    for (int i = 0; i < 200; ++i)
        accented += "\xC3\xA9";  // é, two bytes
    struct Case {
        std::string suggested;
        std::string extension;
    };
    // An ending of 400 letters is too long to be kept as an extension, so that row expects only
    // the number at the end.
    const Case cases[] = {
        {std::string(300, 'a') + ".pdf", ".pdf"},
        {accented + ".txt", ".txt"},
        {std::string(1000, 'b'), ""},
        {"x." + std::string(400, 'e'), ""},
    };
    for (const auto& c : cases) {
        // Each round finds the names of the earlier ones taken, so the number has to fit as well.
        // With a limit of 255, 251 letters and ".pdf" fill the first name, and 249 letters and "
        // 2.pdf" the second.
        for (int round = 0; round < 3; ++round) {
            const auto file = DownloadNames::claim(folder_, c.suggested);
            ASSERT_TRUE(file) << round;
            const std::string name = file->filename().string();
            EXPECT_LE(name.size(), limit);
            // The slack leaves room for dropping a whole character where a cut at the exact byte
            // would split it.
            EXPECT_GT(name.size(), limit - 8) << "cut no more than needed";
            EXPECT_TRUE(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr));
            EXPECT_TRUE(name.ends_with((round == 0 ? "" : " " + std::to_string(round + 1)) + c.extension))
                << name;
        }
    }
}

TEST(DownloadNames, NumberedNames) {
    struct Case {
        std::string name;
        int counter;
        std::size_t maxBytes;
        std::string expected;
    };
    // Counter 1 adds no number. For "abcdefgh.txt" with counter 2 and 10 bytes, " 2" and ".txt"
    // take 6 and leave 4 letters. In the last row 5 bytes are left, but the "e" with both its
    // accents needs 5 after the "x" has taken one, so it goes as a whole.
    const Case cases[] = {
        {"report.pdf", 1, 255, "report.pdf"},
        {"report.pdf", 2, 255, "report 2.pdf"},
        {"archive.tar.gz", 12, 255, "archive.tar 12.gz"},
        {"README", 3, 255, "README 3"},
        {"abcdefgh.txt", 1, 10, "abcdef.txt"},
        {"abcdefgh.txt", 2, 10, "abcd 2.txt"},
        {"abcdefghij", 10, 10, "abcdefg 10"},
        {"a\xC3\xA9\xC3\xA9.txt", 1, 8, "a\xC3\xA9.txt"},
        {"xe\xCC\x81\xCC\x81.txt", 1, 9, "x.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadNames::numbered(c.name, c.counter, c.maxBytes), c.expected)
            << c.name << " " << c.counter;
}

TEST(DownloadNames, SameNameClaimedTwiceNeverSharesAFile) {
    const auto folder = test::makeTempDir("Downloads");
    const auto first = DownloadNames::claim(folder, "same.bin");
    // Nothing has been written to the first file; its mere existence reserves the name.
    const auto second = DownloadNames::claim(folder, "same.bin");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(second->filename(), "same 2.bin");
}

TEST(DownloadNames, FolderThatCantBeMadeGivesNoFile) {
    const auto parent = test::makeTempDir("Downloads");
    // A folder can't be made below a regular file, and claim reports that with an empty result.
    std::ofstream(parent / "plain") << "a file, not a folder";
    EXPECT_FALSE(DownloadNames::claim(parent / "plain" / "Downloads", "x.txt"));
}
