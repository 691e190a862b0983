#pragma once

#include <filesystem>

namespace orvo::test {

// Points HOME and the XDG folders at a fresh private temporary folder, which
// is removed at exit. Call before anything touches GLib.
void makePrivateHome();

// A private home as above, and the variables that keep GTK quiet and its
// rendering deterministic; every case of the test program then starts as in
// a new process: the process-wide instances are dropped and the home is
// emptied after each case. Call before anything touches GLib.
void prepareEnvironment();

// The temporary home made by makePrivateHome().
const std::filesystem::path& home();

// A fresh private folder inside the temporary home.
std::filesystem::path makeTempDir(const char* prefix = "dir");

// Drops the process-wide instances and empties the home, keeping its
// folders (GLib reads their paths once per process).
void startAfresh();

}  // namespace orvo::test
