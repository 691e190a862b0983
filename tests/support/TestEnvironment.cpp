#include "support/TestEnvironment.h"

#include <cstdlib>
#include <string>

#include <glib.h>

namespace orvo::test {
namespace {

std::filesystem::path& homePath() {
    static std::filesystem::path path;
    return path;
}

}  // namespace

void prepareEnvironment() {
    char pattern[] = "/tmp/orvo-test-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
        std::abort();
    homePath() = dir;
    const auto& h = homePath();
    for (const char* sub : {".config", ".local/share", ".cache", "Downloads", "run"})
        std::filesystem::create_directories(h / sub);
    std::filesystem::permissions(h / "run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("HOME", h.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (h / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (h / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (h / "run").c_str(), 1);
    setenv("GTK_A11Y", "none", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSK_RENDERER", "cairo", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(homePath(), ec);
    });
}

const std::filesystem::path& home() {
    return homePath();
}

std::filesystem::path makeTempDir(const char* prefix) {
    std::string pattern = (homePath() / (std::string(prefix) + "-XXXXXX")).string();
    const char* dir = mkdtemp(pattern.data());
    if (!dir)
        std::abort();
    return dir;
}

}  // namespace orvo::test
