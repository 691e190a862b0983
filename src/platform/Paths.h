#pragma once

#include <filesystem>

namespace orvo::Paths {

// $XDG_CONFIG_HOME/orvo: the defaults database.
std::filesystem::path configDir();
// $XDG_DATA_HOME/orvo: site icons and website data.
std::filesystem::path dataDir();
// $XDG_CACHE_HOME/orvo: caches that can be rebuilt.
std::filesystem::path cacheDir();
// The user's Downloads folder, else ~/Downloads.
std::filesystem::path downloadsDir();

}  // namespace orvo::Paths
