#pragma once

#include <filesystem>
#include <optional>

namespace orvo::Paths {

// $XDG_CONFIG_HOME/orvo: the defaults database.
std::filesystem::path configDir();
// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config) when
// it, or a folder above it, is something other than a folder: nothing can be
// kept in it, and the web engine's sandbox, which maps folders inside it,
// can't start.
std::optional<std::filesystem::path> configHomeNotAFolder();
// $XDG_DATA_HOME/orvo: site icons and website data.
std::filesystem::path dataDir();
// $XDG_CACHE_HOME/orvo: caches that can be rebuilt.
std::filesystem::path cacheDir();
// The user's Downloads folder, else ~/Downloads.
std::filesystem::path downloadsDir();

}  // namespace orvo::Paths
