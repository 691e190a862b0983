#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <webkit/webkit.h>

namespace orvo {

// One site's website data (cookies, caches, storage, databases, service
// workers) in one network session.
class SiteData {
  public:
    // Whether the data the engine records under `name` (a site's domain)
    // belongs to `host`: the same name, a host on a subdomain of it, or a
    // subdomain of the host. Names compare as exact strings, and a name that
    // only ends with the other's letters, without a full stop before them,
    // never matches. An empty host matches nothing.
    static bool matches(std::string_view name, std::string_view host);

    // Removes every kind of website data of the records in `session` that
    // match `host`. `done` runs on the main loop with whether the engine
    // reported both the look-up and the removal as done without error.
    static void clear(WebKitNetworkSession* session, std::string host, std::function<void(bool cleared)> done);

    // Whether `session` holds data that `host` stored: cookies, web storage,
    // databases, service workers or their caches. The engine's caches of
    // loaded pages don't count, since showing a page fills them again.
    // `done` runs on the main loop; a failed look-up counts as holding
    // nothing.
    static void holdsStoredData(WebKitNetworkSession* session,
                                std::string host,
                                std::function<void(bool holds)> done);
};

}  // namespace orvo
