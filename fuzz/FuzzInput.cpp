/*
 * Keeps one folder path for the whole process, which usePrivateHome sets and writeHomeFile reads.
 * The home must therefore be set up first: with the path still empty, files would land in the
 * working directory. A failed check prints its message and aborts, so the fuzzer sees a crash.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace orvo::fuzz {
namespace {

std::filesystem::path& homePath() {
    static std::filesystem::path path;
    return path;
}

}  // namespace

void usePrivateHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvo-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    homePath() = pattern;
    const auto& home = homePath();
    for (const char* sub : {".config", ".local/share", ".cache"})
        std::filesystem::create_directories(home / sub);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // The path's static was built before this handler was registered, so it is destroyed only
    // after the handler has run.
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(homePath(), error);
    });
}

std::filesystem::path writeHomeFile(const char* name, const std::uint8_t* data, std::size_t size) {
    const auto file = homePath() / name;
    // Truncating drops the previous input's bytes; the stream closes on return, before the caller
    // can open the file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file;
}

void check(bool condition, const char* what) {
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace orvo::fuzz
