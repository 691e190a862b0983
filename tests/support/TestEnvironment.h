#pragma once

#include <filesystem>

namespace orvo::test {

// Points HOME, the XDG folders and TMPDIR at a fresh private temporary
// folder, made in TMPDIR (the test command gives each run a folder of its own
// there, which it removes when the run ends) and removed when the process
// exits or is ended by a signal it can catch. Whatever the process and its
// children make in a temporary folder is then made inside the home. Call
// before anything touches GLib.
void makePrivateHome();

// A private home as above, a session bus of the process's own (see
// SessionBus.h), and the variables that keep GTK quiet and its rendering
// deterministic; every case of the test program then starts as in
// a new process: the process-wide instances are dropped and the home is
// emptied after each case. Call before anything touches GLib.
void prepareEnvironment();

// The temporary home made by makePrivateHome().
const std::filesystem::path& home();

// The folder the first test process of the run made its home in, shared by
// all its test processes and their children: the place for what they must
// agree on, such as locks.
const std::filesystem::path& sharedFolder();

// A fresh private folder inside the temporary home.
std::filesystem::path makeTempDir(const char* prefix = "dir");

// Drops the process-wide instances and empties the home, keeping its
// folders (GLib reads their paths once per process).
void startAfresh();

}  // namespace orvo::test
