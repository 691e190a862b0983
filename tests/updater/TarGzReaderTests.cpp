/*
 * Checks how a gzip-compressed tar is unpacked into a staging folder: a good release keeps its
 * links, long names and modes, and malformed archives are refused. TarWriter builds the archives
 * in memory, the fixture writes them to disk and runs the reader on them, and outsideStaging()
 * reports what landed elsewhere. Tests with several cases share one work folder, so they rebuild
 * the staging folder before unpacking.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/TarWriter.h"
#include "support/TestEnvironment.h"
#include "updater/TarGzReader.h"

using namespace orvo;
using orvo::test::TarWriter;
namespace fs = std::filesystem;

namespace {

// A work folder holding the archive, the staging folder it unpacks into, and
// a neighbour folder that must stay empty whatever the archive says.
struct Unpacking : ::testing::Test {
    // Declared first because the two folders below are built from it.
    fs::path root = test::makeTempDir("tar");
    fs::path staging = root / "staging";
    fs::path neighbour = root / "neighbour";

    void SetUp() override {
        fs::create_directory(staging);
        fs::create_directory(neighbour);
    }

    TarGzReader::Result unpack(const std::string& gzip) {
        const auto archive = root / "archive.tar.gz";
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the reader opens the file. An earlier archive is overwritten.
        std::ofstream(archive, std::ios::binary) << gzip;
        return TarGzReader::unpack(archive, staging);
    }

    // Everything under the work folder except the archive and the staging folder.
    std::vector<std::string> outsideStaging() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const auto relative = fs::relative(entry.path(), root);
            // The first component tells where an entry lies. The neighbour folder itself is
            // expected, but "neighbour/up" inside it is reported.
            const auto first = relative.begin()->string();
            if (first != "staging" && first != "archive.tar.gz" && first != "neighbour")
                found.push_back(relative.string());
            if (first == "neighbour" && relative != "neighbour")
                found.push_back(relative.string());
        }
        return found;
    }
};

}  // namespace

TEST_F(Unpacking, UnpacksARelease) {
    auto writer = TarWriter::release("orvo-2.0");
    writer.folder("orvo-2.0/lib/").file("orvo-2.0/lib/data.txt", "data\n");
    writer.symlink("orvo-2.0/bin/data", "../lib/data.txt");
    // At 13 + 120 = 133 characters the name is longer than the 100 bytes of a tar header's name
    // field, so it needs the format's handling of long names.
    const std::string longName = "orvo-2.0/lib/" + std::string(120, 'n');
    writer.file(longName, "long\n");
    const auto result = unpack(writer.gzip());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.top, "orvo-2.0");
    const auto app = staging / "orvo-2.0";
    EXPECT_TRUE(fs::is_regular_file(app / "orvo-release"));
    // Opening through the link shows that its relative target resolves from bin to lib/data.txt.
    std::ifstream link(app / "bin" / "data");
    std::string text;
    std::getline(link, text);
    EXPECT_EQ(text, "data");
    EXPECT_TRUE(fs::is_regular_file(staging / longName));
    struct stat info {};
    ASSERT_EQ(stat((app / "bin" / "orvo").c_str(), &info), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so one of those left on
    // would fail the comparison.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST_F(Unpacking, DropsSetIdAndStickyBits) {
    auto writer = TarWriter::release("top");
    // 06755 is 0755 with set-user-ID and set-group-ID; 01777 is 0777 with the sticky bit.
    writer.file("top/bin/helper", "x", 06755).folder("top/shared/", 01777);
    const auto result = unpack(writer.gzip());
    ASSERT_TRUE(result.ok) << result.error;
    struct stat info {};
    ASSERT_EQ(stat((staging / "top/bin/helper").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(stat((staging / "top/shared").c_str(), &info), 0);
    // For the folder just the special bits are checked; its ordinary permissions are left open
    // here.
    EXPECT_EQ(info.st_mode & 07000, 0u);
}

TEST_F(Unpacking, RefusesEntriesThatLeaveTheStagingFolder) {
    struct Case {
        const char* what;
        TarWriter archive;
    };
    // Apart from "file as top", the archives begin with a valid top folder, so the refusal has to
    // come from what follows it.
    std::vector<Case> cases;
    cases.push_back({"absolute name", TarWriter().folder("top/").file(neighbour.string() + "/abs", "x")});
    cases.push_back({"dot-dot", TarWriter().folder("top/").file("top/../neighbour/up", "x")});
    cases.push_back({"beside the top folder", TarWriter().folder("top/").file("other/file", "x")});
    cases.push_back({"file as top", TarWriter().file("loose", "x")});
    // The second field is the tar type flag: '1' is a hard link, '3' a character device, '6' a
    // fifo. The last field is the link's target.
    cases.push_back({"hard link", TarWriter().folder("top/").add({"top/hard", '1', 0644, {}, "top/x"})});
    cases.push_back({"device", TarWriter().folder("top/").add({"top/dev", '3', 0644, {}, {}})});
    cases.push_back({"fifo", TarWriter().folder("top/").add({"top/fifo", '6', 0644, {}, {}})});
    cases.push_back({"absolute link", TarWriter().folder("top/").symlink("top/l", neighbour.string())});
    cases.push_back({"link climbing out", TarWriter().folder("top/").symlink("top/l", "../neighbour")});
    // The target starts inside: from top, "a/../.." ends one level above it. Looking at the first
    // component alone would let it pass.
    cases.push_back(
        {"link climbing in the middle", TarWriter().folder("top/").symlink("top/l", "a/../../x")});
    // The link by itself stays inside top; it is the later file, whose path runs through the link,
    // that has to be refused.
    cases.push_back(
        {"write through a link",
         TarWriter().folder("top/").folder("top/sub/").symlink("top/l", "sub").file("top/l/x", "x")});
    cases.push_back({"a file twice", TarWriter().folder("top/").file("top/a", "1").file("top/a", "2")});
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What an earlier case left behind would meet the same names, such as top, in the next
        // one.
        fs::remove_all(staging);
        fs::create_directory(staging);
        const auto result = unpack(c.archive.gzip());
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(outsideStaging(), std::vector<std::string>{});
    }
}

TEST_F(Unpacking, RefusesBrokenArchives) {
    const std::string tar = TarWriter::release("top").tar();
    std::string damaged = tar;
    damaged[0] = 'X';  // the header's checksum no longer matches
    // Made from the undamaged tar, so the half used below is good gzip data that stops early.
    const std::string gz = TarWriter::gzip(tar);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each entry breaks one layer. 700 bytes is one 512-byte tar block and 188 bytes of the next,
    // inside gzip data that is itself whole. The 1024 zero bytes are tar's two end blocks: a
    // readable archive without entries, which is refused as well.
    const std::vector<Case> cases{
        {"truncated gzip", gz.substr(0, gz.size() / 2)},
        {"truncated tar", TarWriter::gzip(tar.substr(0, 700))},
        {"damaged header", TarWriter::gzip(damaged)},
        {"not gzip", tar},
        {"empty", TarWriter::gzip(std::string(1024, '\0'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(staging);
        fs::create_directory(staging);
        EXPECT_FALSE(unpack(c.bytes).ok);
    }
}
