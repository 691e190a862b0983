#pragma once

#include <filesystem>
#include <functional>

#include <webkit/webkit.h>

#include "platform/Uuid.h"

namespace orvo {

// The process-wide registry of website data stores: one persistent
// WebKitNetworkSession per profile (the personal profile included), so no two
// sessions ever share a folder, and a fresh ephemeral session per private window.
class WebsiteDataStores {
  public:
    // The profile's persistent session, made on first use and kept for the
    // life of the process. Its data lives in dataDir(id) and cacheDir(id), and
    // its cookies persist in the data folder. When either folder can't be
    // made, the profile gets a session that keeps nothing, said on standard
    // error.
    static WebKitNetworkSession* forProfile(const Uuid& profileID);
    // Whether the registry has made the profile's session in this process.
    static bool hasSession(const Uuid& profileID);
    // A new session whose data never reaches the disk; the caller owns the reference.
    static WebKitNetworkSession* makeEphemeral();

    // Removes all of the profile's website data: a session made in this
    // process is cleared through its data manager and dropped from the
    // registry, then the profile's data and cache folders are deleted; a few
    // seconds without WebKit's answer, they are deleted without it. `done`
    // gets whether all of it worked (the clearing answered with no error and
    // neither folder is left); it runs on the main loop once WebKit has
    // answered, however late, and the folders are gone (tried again for a
    // few seconds while a closing web or network process still writes into
    // them), or before this returns when no session was made. It never runs
    // for a clearing WebKit never answers.
    // Call it only when no web view uses the profile's session any more.
    static void removeData(const Uuid& profileID, std::function<void(bool removed)> done);

    // Empties the profile's website data while its windows may go on using
    // the session: a session made in this process is cleared through its data
    // manager and stays registered; without one, the profile's folders are
    // deleted, as no web process holds them. `done` gets whether all of it
    // worked; it runs on the main loop once WebKit has cleared the session,
    // or before this returns when no session was made.
    static void clearData(const Uuid& profileID, std::function<void(bool cleared)> done);

    // $XDG_DATA_HOME/orvo/WebsiteData/<UUID> and $XDG_CACHE_HOME/orvo/WebsiteData/<UUID>.
    // Both are made only from the UUID's canonical text, never from outside input.
    static std::filesystem::path dataDir(const Uuid& profileID);
    static std::filesystem::path cacheDir(const Uuid& profileID);
};

}  // namespace orvo
