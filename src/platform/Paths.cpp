#include "platform/Paths.h"

#include <glib.h>

namespace orvo::Paths {

std::filesystem::path configDir() {
    return std::filesystem::path(g_get_user_config_dir()) / "orvo";
}

std::filesystem::path dataDir() {
    return std::filesystem::path(g_get_user_data_dir()) / "orvo";
}

std::filesystem::path cacheDir() {
    return std::filesystem::path(g_get_user_cache_dir()) / "orvo";
}

std::filesystem::path downloadsDir() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
        return dir;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

}  // namespace orvo::Paths
