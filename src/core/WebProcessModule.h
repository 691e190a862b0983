#pragma once

#include <filesystem>

// The module WebKit loads into the browser's web processes, which runs the
// page scripts of PageScripts there (src/webprocess).
namespace orvo::WebProcessModule {

// The folder holding the module for a program at `executable`: the build
// tree's own folder for a program of the build tree, else the installed
// folder, found from the program's folder so that a moved installation
// still finds its own copy.
std::filesystem::path folderFor(const std::filesystem::path& executable);

// Points the default web context, which every web view of the browser uses,
// at the running program's module folder, and keeps its web processes off an
// accessibility bus whose folder is gone (see AccessibilityBusAddress.h).
// The first call does it; it must come before the first web view starts a
// web process.
void useForDefaultContext();

}  // namespace orvo::WebProcessModule
