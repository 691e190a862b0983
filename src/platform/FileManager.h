#pragma once

#include <filesystem>

// The user's file manager.
namespace orvo::FileManager {

// Shows the file selected in a file manager window: asks the file manager
// over D-Bus (org.freedesktop.FileManager1.ShowItems) and, when none answers,
// opens the folder that holds the file with the default application. Returns
// at once; a failure shows nothing.
void showItem(const std::filesystem::path& file);

}  // namespace orvo::FileManager
