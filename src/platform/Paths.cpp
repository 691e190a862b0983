#include "platform/Paths.h"

#include <glib.h>

namespace orvo::Paths {

std::filesystem::path configDir() {
    return std::filesystem::path(g_get_user_config_dir()) / "orvo";
}

std::optional<std::filesystem::path> configHomeNotAFolder() {
    const std::filesystem::path home(g_get_user_config_dir());
    // The nearest part of the path that exists must be a folder (a link to
    // one counts); the rest can be made.
    for (std::filesystem::path at = home; !at.empty(); at = at.parent_path()) {
        std::error_code ec;
        const auto status = std::filesystem::status(at, ec);
        if (status.type() == std::filesystem::file_type::not_found) {
            if (at == at.parent_path())
                break;
            continue;
        }
        // A part that can't be looked at may well be a folder.
        if (status.type() == std::filesystem::file_type::none ||
            status.type() == std::filesystem::file_type::unknown)
            break;
        if (status.type() != std::filesystem::file_type::directory)
            return home;
        break;
    }
    return std::nullopt;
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
