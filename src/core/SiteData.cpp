/*
 * Finds a host's records among the website data of a network session, then either deletes them or
 * reports whether the site stored some. Both jobs start an asynchronous fetch and hand its
 * callback a heap object with the host, the caller's `done` and a reference on the data manager.
 * Clearing goes through fetched and then, if a record matched, through removed; the question is
 * answered in looked alone. SiteData::matches picks the records for both.
 */
#include "core/SiteData.h"

#include <memory>

#include "platform/GObjectRef.h"

namespace orvo {

namespace {

// Needs at least one character before the full stop, so ".example.com" is no subdomain of
// "example.com". For "a.example.com" (13 characters) and "example.com" (11), index 13 - 11 - 1 = 1
// holds the full stop; in "myexample.com" the same index holds "y".
bool endsWithSubdomain(std::string_view longer, std::string_view shorter) {
    return longer.size() > shorter.size() + 1 && longer.ends_with(shorter) &&
           longer[longer.size() - shorter.size() - 1] == '.';
}

// Passed as a raw pointer from one callback to the next. Every path must end in a single call of
// finish, which deletes the object, and must not touch it afterwards.
struct Clearing {
    GRef<WebKitWebsiteDataManager> manager;
    std::string host;
    std::function<void(bool)> done;

    void finish(bool cleared) {
        if (done)
            done(cleared);
        delete this;
    }
};

void removed(GObject* source, GAsyncResult* result, gpointer data) {
    auto* clearing = static_cast<Clearing*>(data);
    GError* error = nullptr;
    const bool ok = webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
    if (error)
        g_error_free(error);
    clearing->finish(ok);
}

void fetched(GObject* source, GAsyncResult* result, gpointer data) {
    auto* clearing = static_cast<Clearing*>(data);
    GError* error = nullptr;
    GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
    if (error) {
        g_error_free(error);
        clearing->finish(false);
        return;
    }
    // `kept` borrows its records from `records` without taking references, so only its cells are
    // freed below, and each record is released once, through `records`.
    GList* kept = nullptr;
    for (GList* item = records; item; item = item->next) {
        auto* record = static_cast<WebKitWebsiteData*>(item->data);
        const char* name = webkit_website_data_get_name(record);
        if (name && SiteData::matches(name, clearing->host))
            kept = g_list_prepend(kept, record);
    }
    // No matching record counts as cleared, without a removal.
    if (!kept) {
        g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        clearing->finish(true);
        return;
    }
    webkit_website_data_manager_remove(clearing->manager.get(), WEBKIT_WEBSITE_DATA_ALL, kept, nullptr, removed,
                                       clearing);
    g_list_free(kept);
    g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

// What a site stores for itself, as opposed to what the engine keeps of
// the pages it loaded.
constexpr auto storedTypes = static_cast<WebKitWebsiteDataTypes>(
    WEBKIT_WEBSITE_DATA_COOKIES | WEBKIT_WEBSITE_DATA_LOCAL_STORAGE | WEBKIT_WEBSITE_DATA_SESSION_STORAGE |
    WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES | WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE |
    WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS | WEBKIT_WEBSITE_DATA_DOM_CACHE);

struct Lookup {
    GRef<WebKitWebsiteDataManager> manager;
    std::string host;
    std::function<void(bool)> done;
};

void looked(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership back from the fetch, so the lookup is freed on return, after `done` has run.
    std::unique_ptr<Lookup> lookup(static_cast<Lookup*>(data));
    GError* error = nullptr;
    GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
    // After an error the list is null: the loop does not run and `done` gets false.
    if (error)
        g_error_free(error);
    bool holds = false;
    for (GList* item = records; item && !holds; item = item->next) {
        auto* record = static_cast<WebKitWebsiteData*>(item->data);
        const char* name = webkit_website_data_get_name(record);
        holds = name && SiteData::matches(name, lookup->host) &&
                (webkit_website_data_get_types(record) & storedTypes) != 0;
    }
    g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
    if (lookup->done)
        lookup->done(holds);
}

}  // namespace

bool SiteData::matches(std::string_view name, std::string_view host) {
    if (host.empty() || name.empty())
        return false;
    return name == host || endsWithSubdomain(host, name) || endsWithSubdomain(name, host);
}

void SiteData::clear(WebKitNetworkSession* session, std::string host, std::function<void(bool cleared)> done) {
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session);
    auto* clearing = new Clearing{GRef<WebKitWebsiteDataManager>::ref(manager), std::move(host), std::move(done)};
    webkit_website_data_manager_fetch(manager, WEBKIT_WEBSITE_DATA_ALL, nullptr, fetched, clearing);
}

void SiteData::holdsStoredData(WebKitNetworkSession* session,
                               std::string host,
                               std::function<void(bool holds)> done) {
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session);
    auto* lookup = new Lookup{GRef<WebKitWebsiteDataManager>::ref(manager), std::move(host), std::move(done)};
    webkit_website_data_manager_fetch(manager, storedTypes, nullptr, looked, lookup);
}

}  // namespace orvo
