/*
 * Works out which folder holds the web process module for the running program and hands it to
 * WebKit's default context, once per process.
 */
#include "core/WebProcessModule.h"

#include <algorithm>
#include <system_error>

#include <webkit/webkit.h>

#include "platform/AccessibilityBusAddress.h"

namespace orvo::WebProcessModule {
namespace {

// Compares name by name, so both paths must be normalized first. The folder itself is not inside
// itself: no name is left over in `file`.
bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    // Whole names only: "build-rel/x" is not inside "build".
    const auto [inFolder, inFile] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return inFolder == folder.end() && inFile != file.end();
}

}  // namespace

std::filesystem::path folderFor(const std::filesystem::path& executable) {
    std::error_code error;
    // Resolves links in the build tree's path, to compare with an executable path read from /proc,
    // and accepts a tree that does not exist.
    auto buildTree = std::filesystem::weakly_canonical(ORVO_BUILD_TREE, error);
    if (error)
        buildTree = ORVO_BUILD_TREE;
    const auto program = executable.lexically_normal();
    if (isInside(program, buildTree.lexically_normal()))
        return ORVO_WEB_PROCESS_BUILD_DIR;
    return (program.parent_path() / ORVO_WEB_PROCESS_FROM_BINDIR).lexically_normal();
}

void useForDefaultContext() {
    // The static runs the steps on the first call only; a failure is remembered too and not tried
    // again.
    static const bool done = [] {
        // The engine reads the accessibility bus's address once, as it
        // starts the first web process.
        AccessibilityBusAddress::avoidGoneBus();
        std::error_code error;
        const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            return false;
        webkit_web_context_set_web_process_extensions_directory(webkit_web_context_get_default(),
                                                                folderFor(executable).c_str());
        return true;
    }();
    (void)done;
}

}  // namespace orvo::WebProcessModule
