/*
 * Checks which folder WebProcessModule picks for a given program path: the build folder for
 * programs inside the build tree, and a folder under the program's own prefix for others. The last
 * test applies this to the running test and looks for the module on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/WebProcessModule.h"

using namespace orvo;

namespace {

const std::filesystem::path buildTree = ORVO_BUILD_TREE;

struct FolderCase {
    std::filesystem::path program;
    std::filesystem::path expected;
};

TEST(WebProcessModule, EachProgramFindsItsOwnCopy) {
    const std::filesystem::path inBuild = ORVO_WEB_PROCESS_BUILD_DIR;
    const std::filesystem::path installed = ORVO_WEB_PROCESS_INSTALL_DIR;
    // The two folder macros for installed programs must be relative paths, since operator/ drops
    // everything before an absolute one.
    const std::vector<FolderCase> cases{
        {ORVO_APP_BINARY, inBuild},
        {buildTree / "tests" / "core_tests", inBuild},
        {buildTree / "bench" / "bench_startup", inBuild},
        // Installed under a prefix, or unpacked anywhere: beside its own prefix.
        {std::filesystem::path("/opt/orvo") / ORVO_INSTALL_BINDIR / "orvo", "/opt/orvo" / installed},
        {std::filesystem::path("/home/u/apps/orvo") / ORVO_INSTALL_BINDIR / "orvo",
         "/home/u/apps/orvo" / installed},
        // A neighbouring build tree whose name merely starts with this one's is another tree.
        {std::filesystem::path(buildTree.string() + "-rel") / ORVO_INSTALL_BINDIR / "orvo",
         std::filesystem::path(buildTree.string() + "-rel") / installed},
    };
    // Joining can leave . or .. in the expected path, so it is normalised before the comparison.
    for (const auto& c : cases)
        EXPECT_EQ(WebProcessModule::folderFor(c.program), c.expected.lexically_normal()) << c.program;
}

TEST(WebProcessModule, TheRunningTestFindsTheBuiltModule) {
    // Linux links this to the running executable; read_symlink throws if it cannot be read.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_TRUE(std::filesystem::is_regular_file(WebProcessModule::folderFor(self) / ORVO_WEB_PROCESS_MODULE))
        << WebProcessModule::folderFor(self);
}

}  // namespace
