#pragma once

#include <filesystem>

namespace orvo::test {

// Points HOME and the XDG folders at a fresh private temporary folder, which
// is removed at exit, and sets the variables that keep GTK quiet and its
// rendering deterministic. Call before anything touches GLib.
void prepareEnvironment();

// The temporary home made by prepareEnvironment().
const std::filesystem::path& home();

// A fresh private folder inside the temporary home.
std::filesystem::path makeTempDir(const char* prefix = "dir");

}  // namespace orvo::test
