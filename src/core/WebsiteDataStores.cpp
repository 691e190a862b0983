#include "core/WebsiteDataStores.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/GObjectRef.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"

namespace orvo {
namespace {

// Holds a reference on each session.
struct Sessions : std::unordered_map<Uuid, WebKitNetworkSession*> {
    Sessions() = default;
    Sessions(const Sessions&) = delete;
    Sessions& operator=(const Sessions&) = delete;
    ~Sessions() {
        for (auto& [id, session] : *this)
            g_object_unref(session);
    }
};

// Kept at exit, as the sessions always were: WebKit may be gone by then.
Sessions& sessions() {
    static SharedInstance<Sessions> registry([] { return std::make_unique<Sessions>(); }, AtExit::keep);
    return registry.get();
}

// Deletes both folders; true when neither is left afterwards.
bool deleteFolders(const Uuid& profileID) {
    bool removed = true;
    for (const auto& dir : {WebsiteDataStores::dataDir(profileID), WebsiteDataStores::cacheDir(profileID)}) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        if (ec || std::filesystem::exists(std::filesystem::symlink_status(dir, ec)))
            removed = false;
    }
    return removed;
}

// Makes the folder with its parents, private to the user; true when a
// folder the user can write into stands there afterwards.
bool makeFolder(const std::filesystem::path& folder) {
    g_mkdir_with_parents(folder.c_str(), 0700);
    return g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR) && g_access(folder.c_str(), W_OK | X_OK) == 0;
}

struct Removal {
    Uuid profileID;
    GRef<WebKitNetworkSession> session;
    std::function<void(bool)> done;
};

void clearFinished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Removal> removal(static_cast<Removal*>(data));
    GError* error = nullptr;
    const bool cleared =
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
    if (error)
        g_error_free(error);
    // The registry gives up its session even when clearing failed: the
    // folders go next, and a later window of this id must start afresh.
    auto& registry = sessions();
    if (auto it = registry.find(removal->profileID);
        it != registry.end() && it->second == removal->session.get()) {
        g_object_unref(it->second);
        registry.erase(it);
    }
    removal->session.reset();
    const bool removed = deleteFolders(removal->profileID) && cleared;
    if (removal->done)
        removal->done(removed);
}

struct Clearing {
    WebKitNetworkSession* session;
    std::function<void(bool)> done;
};

void clearKeptFinished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Clearing> clearing(static_cast<Clearing*>(data));
    GError* error = nullptr;
    const bool cleared =
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
    if (error)
        g_error_free(error);
    g_object_unref(clearing->session);
    if (clearing->done)
        clearing->done(cleared);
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
    WebKitNetworkSession* session = nullptr;
    std::optional<std::filesystem::path> failed;
    if (!makeFolder(data))
        failed = data;
    else if (!makeFolder(cache))
        failed = cache;
    if (failed) {
        // The engine's network process gives up on folders it cannot make,
        // taking every page down with it; the profile browses on a session
        // that keeps nothing instead.
        std::fprintf(stderr,
                     "orvo: %s can't be made; this profile keeps no website data until the next start.\n",
                     failed->c_str());
        session = webkit_network_session_new_ephemeral();
    } else {
        session = webkit_network_session_new(data.c_str(), cache.c_str());
        webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session),
                                                     (data / "cookies.sqlite").c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    registry.emplace(profileID, session);
    return session;
}

bool WebsiteDataStores::hasSession(const Uuid& profileID) {
    return sessions().count(profileID) > 0;
}

WebKitNetworkSession* WebsiteDataStores::makeEphemeral() {
    return webkit_network_session_new_ephemeral();
}

void WebsiteDataStores::removeData(const Uuid& profileID, std::function<void(bool removed)> done) {
    auto& registry = sessions();
    auto it = registry.find(profileID);
    if (it == registry.end()) {
        // No session of this process ever opened the folders, so no web
        // process holds them: deleting them removes everything.
        const bool removed = deleteFolders(profileID);
        if (done)
            done(removed);
        return;
    }
    WebKitNetworkSession* session = it->second;
    auto* removal = new Removal{profileID, GRef<WebKitNetworkSession>::ref(session), std::move(done)};
    webkit_website_data_manager_clear(webkit_network_session_get_website_data_manager(session),
                                      WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, clearFinished, removal);
}

void WebsiteDataStores::clearData(const Uuid& profileID, std::function<void(bool cleared)> done) {
    auto it = sessions().find(profileID);
    if (it == sessions().end()) {
        const bool cleared = deleteFolders(profileID);
        if (done)
            done(cleared);
        return;
    }
    WebKitNetworkSession* session = it->second;
    auto* clearing = new Clearing{g_object_ref(session), std::move(done)};
    webkit_website_data_manager_clear(webkit_network_session_get_website_data_manager(session),
                                      WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, clearKeptFinished, clearing);
}

}  // namespace orvo
