/*
 * Turns a list of domains into WebKit's JSON rules, has them compiled, and adds the resulting
 * filter to content managers. The first install without a filter starts the compilation, and later
 * ones queue behind it in `waiting`. onSaved then serves the whole queue and keeps the filter,
 * which further installs add at once. All of this shares one State, used from the main thread
 * without locks.
 */
#include "core/TrackerBlocker.h"

#include <nlohmann/json.hpp>

#include "core/Prefs.h"
#include "platform/GObjectRef.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"

namespace orvo::TrackerBlocker {
namespace {

// Main-thread state for the life of the process.
struct State {
    // Counts the states made so far; each takes the next number as its generation, which travels
    // through the compilation as the callback's data.
    static inline unsigned made = 0;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (compiled)
            webkit_user_content_filter_unref(compiled);
        if (store)
            g_object_unref(store);
    }

    // Tells this state from one made after it.
    const unsigned generation = ++made;
    std::vector<std::string> domains = builtInDomains();
    WebKitUserContentFilter* compiled = nullptr;
    // Held strongly until the compilation ends, in the order of asking.
    std::vector<GRef<WebKitUserContentManager>> waiting;
    WebKitUserContentFilterStore* store = nullptr;
};

// Kept at exit: the filter and the store are WebKit's, which may be gone by then.
State& state() {
    static SharedInstance<State> s([] { return std::make_unique<State>(); }, AtExit::keep);
    return s.get();
}

void onSaved(GObject* source, GAsyncResult* result, gpointer data) {
    // The error is not asked for, so a failure shows only as a null filter. A filter that did
    // arrive is owned here and must be stored or released.
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
    // A compilation that outlived its state (tests drop it) has no one waiting.
    if (GPOINTER_TO_UINT(data) != state().generation) {
        if (filter)
            webkit_user_content_filter_unref(filter);
        return;
    }
    auto& s = state();
    s.compiled = filter;
    if (filter)
        for (const auto& manager : s.waiting)
            webkit_user_content_manager_add_filter(manager.get(), filter);
    // Cleared after a failure too: an empty queue is what lets the next install start a new
    // compilation.
    s.waiting.clear();
}

}  // namespace

const std::vector<std::string>& builtInDomains() {
    static const std::vector<std::string> list{
        "doubleclick.net",
        "googlesyndication.com",
        "google-analytics.com",
        "googletagmanager.com",
        "googleadservices.com",
        "adservice.google.com",
        "facebook.net",
        "scorecardresearch.com",
        "quantserve.com",
        "criteo.com",
        "taboola.com",
        "outbrain.com",
        "adnxs.com",
        "amazon-adsystem.com",
        "hotjar.com",
        "mixpanel.com",
        "chartbeat.com",
        "adsrvr.org",
        "moatads.com",
        "pubmatic.com",
    };
    return list;
}

const std::vector<std::string>& domains() {
    return state().domains;
}

void useDomains(std::vector<std::string> domains) {
    state().domains = std::move(domains);
}

std::string trackerRuleList(const std::vector<std::string>& domains) {
    nlohmann::json rules = nlohmann::json::array();
    for (const auto& domain : domains) {
        std::string escaped;
        for (char c : domain) {
            if (c == '.')
                escaped += '\\';
            escaped += c;
        }
        rules.push_back({
            {"trigger",
             {{"url-filter", "^https?://([^/]+\\.)?" + escaped + "[/:]"}, {"load-type", {"third-party"}}}},
            {"action", {{"type", "block"}}},
        });
    }
    return rules.dump();
}

std::filesystem::path storeDir() {
    return Paths::cacheDir() / "ContentFilters";
}

void install(WebKitUserContentManager* manager) {
    auto& s = state();
    // An existing filter is reused as it is, so domains replaced after its compilation have no
    // effect here.
    if (s.compiled) {
        webkit_user_content_manager_add_filter(manager, s.compiled);
        return;
    }
    s.waiting.push_back(GRef<WebKitUserContentManager>::ref(manager));
    // More than one in the queue means a compilation is already running, and onSaved will serve
    // this manager as well.
    if (s.waiting.size() > 1)
        return;
    if (!s.store) {
        std::error_code ec;
        std::filesystem::create_directories(storeDir(), ec);
        s.store = webkit_user_content_filter_store_new(storeDir().c_str());
    }
    const std::string text = trackerRuleList(s.domains);
    // g_bytes_new copies the text, so the string may go when install returns, before the
    // compilation ends.
    GBytes* source = g_bytes_new(text.data(), text.size());
    webkit_user_content_filter_store_save(s.store, identifier, source, nullptr, &onSaved,
                                          GUINT_TO_POINTER(s.generation));
    g_bytes_unref(source);
}

void installIfEnabled(WebKitUserContentManager* manager) {
    if (Prefs::boolean("blockTrackers", true))
        install(manager);
}

WebKitUserContentFilter* compiled() {
    return state().compiled;
}

// The queue is filled when a compilation starts and emptied when it ends, so it doubles as the
// running flag.
bool isCompiling() {
    return !state().waiting.empty();
}

}  // namespace orvo::TrackerBlocker
