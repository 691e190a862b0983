#include "core/WebsiteDataStores.h"

#include <unordered_map>

#include "platform/Paths.h"

namespace orvo {
namespace {

std::unordered_map<Uuid, WebKitNetworkSession*>& sessions() {
    static std::unordered_map<Uuid, WebKitNetworkSession*> registry;
    return registry;
}

}  // namespace

std::filesystem::path WebsiteDataStores::dataDir(const Uuid& profileID) {
    return Paths::dataDir() / "WebsiteData" / profileID.string();
}

std::filesystem::path WebsiteDataStores::cacheDir(const Uuid& profileID) {
    return Paths::cacheDir() / "WebsiteData" / profileID.string();
}

WebKitNetworkSession* WebsiteDataStores::forProfile(const Uuid& profileID) {
    auto& registry = sessions();
    if (auto it = registry.find(profileID); it != registry.end())
        return it->second;
    const auto data = dataDir(profileID);
    const auto cache = cacheDir(profileID);
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    std::filesystem::create_directories(cache, ec);
    WebKitNetworkSession* session = webkit_network_session_new(data.c_str(), cache.c_str());
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session),
                                                 (data / "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    registry.emplace(profileID, session);
    return session;
}

bool WebsiteDataStores::hasSession(const Uuid& profileID) {
    return sessions().count(profileID) > 0;
}

WebKitNetworkSession* WebsiteDataStores::makeEphemeral() {
    return webkit_network_session_new_ephemeral();
}

}  // namespace orvo
