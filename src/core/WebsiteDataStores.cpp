#include "core/WebsiteDataStores.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/GObjectRef.h"
#include "platform/MainLoop.h"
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

// How long a removal waits for WebKit to answer its clearing before it
// drops the session and deletes the folders all the same, and how often it
// tries the deletion while the engine may still be writing into them.
constexpr std::chrono::seconds clearAnswerLimit{8};
constexpr std::chrono::milliseconds deleteRetryDelay{250};
constexpr int deleteAttempts = 12;

struct Removal {
    Uuid profileID;
    GRef<WebKitNetworkSession> session;
    std::function<void(bool)> done;
    bool cleared = false;
    int attempts = 0;
    Timer deadline;
};

void finishRemoval(const std::shared_ptr<Removal>& removal);

// The pending source holds the removal until it runs.
void deleteLater(std::shared_ptr<Removal> removal) {
    using Holder = std::shared_ptr<Removal>;
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(deleteRetryDelay.count()),
        [](gpointer data) {
            finishRemoval(*static_cast<Holder*>(data));
            return G_SOURCE_REMOVE;
        },
        new Holder(std::move(removal)), [](gpointer data) { delete static_cast<Holder*>(data); });
}

// Runs only once WebKit has answered, so the outcome it reports is whole.
void finishRemoval(const std::shared_ptr<Removal>& removal) {
    if (deleteFolders(removal->profileID)) {
        auto done = std::move(removal->done);
        const bool removed = removal->cleared;
        if (done)
            done(removed);
        return;
    }
    // A web or network process that was still closing may have been
    // writing into the folders: try again shortly, then give up and say so.
    if (++removal->attempts >= deleteAttempts) {
        auto done = std::move(removal->done);
        if (done)
            done(false);
        return;
    }
    deleteLater(removal);
}

// The registry gives up the removal's session even when clearing failed or
// has not answered yet: the folders go next, and a later window of this id
// must start afresh.
void dropSession(Removal& removal) {
    auto& registry = sessions();
    if (auto it = registry.find(removal.profileID); it != registry.end() && it->second == removal.session.get()) {
        g_object_unref(it->second);
        registry.erase(it);
    }
    removal.session.reset();
}

// Runs once per removal, when WebKit answers, however late: only the answer
// says whether the engine let go of everything it held.
void clearAnswered(const std::shared_ptr<Removal>& removal, bool cleared) {
    removal->cleared = cleared;
    removal->deadline.cancel();
    dropSession(*removal);
    finishRemoval(removal);
}

// Runs when WebKit is slow to answer: the data leaves the disk without the
// answer, but the outcome still waits for it, which deletes again whatever
// the engine wrote in the meantime. A clearing that never answers leaves
// the removal unreported, so the caller keeps it to finish at a later start.
void clearIsLate(Removal& removal) {
    dropSession(removal);
    deleteFolders(removal.profileID);
}

void clearFinished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Removal>> removal(static_cast<std::shared_ptr<Removal>*>(data));
    GError* error = nullptr;
    const bool cleared =
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
    if (error)
        g_error_free(error);
    clearAnswered(*removal, cleared);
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
    auto removal = std::make_shared<Removal>();
    removal->profileID = profileID;
    removal->session = GRef<WebKitNetworkSession>::ref(session);
    removal->done = std::move(done);
    // A clearing that never answers (a web process stuck while closing) must
    // not keep the profile's data on disk: after the limit the folders go
    // without it. The pending clearing holds the removal, so the timer only
    // looks at it.
    removal->deadline = Timer::after(clearAnswerLimit, [weak = std::weak_ptr<Removal>(removal)] {
        if (auto removal = weak.lock())
            clearIsLate(*removal);
    });
    webkit_website_data_manager_clear(webkit_network_session_get_website_data_manager(session),
                                      WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, clearFinished,
                                      new std::shared_ptr<Removal>(removal));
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
