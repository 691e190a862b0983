/*
 * Turns the stored choice of search engine into the URLs that search with it, and reads a results
 * URL back into an engine and its text. The facts about each engine sit in small switches, and
 * searchURL() and searchQuery() draw on different ones, so an engine's host, path and domain have
 * to agree for a search made here to be recognised later. The settings are read from the standard
 * Defaults at each call and not cached.
 */
#include "core/Prefs.h"

#include <algorithm>

#include "platform/Defaults.h"
#include "platform/Unicode.h"

namespace orvo::Prefs {

std::string_view rawValue(Engine engine) {
    switch (engine) {
        case Engine::google:
            return "google";
        case Engine::duckduckgo:
            return "duckduckgo";
        case Engine::bing:
            return "bing";
        case Engine::ecosia:
            return "ecosia";
    }
    // The switch names every engine and has no default, so a compiler can warn when one is added;
    // this return only serves a value outside the enum.
    return "google";
}

std::optional<Engine> engineFromRawValue(std::string_view raw) {
    // Compares with rawValue() itself, so both directions share one table. An engine missing from
    // allEngines would be stored but never read back.
    for (Engine engine : allEngines)
        if (rawValue(engine) == raw)
            return engine;
    return std::nullopt;
}

std::string_view name(Engine engine) {
    switch (engine) {
        case Engine::google:
            return "Google";
        case Engine::duckduckgo:
            return "DuckDuckGo";
        case Engine::bing:
            return "Bing";
        case Engine::ecosia:
            return "Ecosia";
    }
    return "Google";
}

std::string_view searchHost(Engine engine) {
    switch (engine) {
        case Engine::google:
            return "www.google.com";
        case Engine::duckduckgo:
            return "duckduckgo.com";
        case Engine::bing:
            return "www.bing.com";
        case Engine::ecosia:
            return "www.ecosia.org";
    }
    return "www.google.com";
}

std::string_view resultsPath(Engine engine) {
    return engine == Engine::duckduckgo ? "/" : "/search";
}

std::string_view searchDomain(Engine engine) {
    switch (engine) {
        case Engine::google:
            return "google.com";
        case Engine::duckduckgo:
            return "duckduckgo.com";
        case Engine::bing:
            return "bing.com";
        case Engine::ecosia:
            return "ecosia.org";
    }
    return "google.com";
}

std::optional<SearchQuery> searchQuery(const std::optional<Url>& url) {
    if (!url || !url->percentEncodedHost() || url->percentEncodedHost()->empty())
        return std::nullopt;
    // Hosts are compared in lower case, which is how searchDomain() spells the domains.
    const std::string host = Unicode::lowercased(*url->percentEncodedHost());
    const auto items = url->queryItems();
    if (items.empty())
        return std::nullopt;
    for (Engine engine : allEngines) {
        const std::string domain(searchDomain(engine));
        const bool onDomain = host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                                                 host[host.size() - domain.size() - 1] == '.');
        if (!onDomain)
            continue;
        // DuckDuckGo shows its results at "/", so there the path tells nothing and the "q" item
        // alone decides.
        if (engine != Engine::duckduckgo && !url->percentEncodedPath().starts_with("/search"))
            continue;
        auto q = std::find_if(items.begin(), items.end(), [](const auto& item) { return item.name == "q"; });
        if (q == items.end() || !q->value)
            continue;
        std::string text = *q->value;
        std::replace(text.begin(), text.end(), '+', ' ');
        // A results page with an empty search text counts as none.
        if (!text.empty())
            return SearchQuery{engine, std::move(text)};
    }
    return std::nullopt;
}

bool boolean(std::string_view key, bool fallback) {
    // The fallback stands in only for a missing value: a stored false wins over a fallback of
    // true.
    return Defaults::standard().boolValue(key).value_or(fallback);
}

Engine engine() {
    auto raw = Defaults::standard().stringValue("searchEngine");
    if (!raw)
        return Engine::google;
    return engineFromRawValue(*raw).value_or(Engine::google);
}

std::optional<Url> searchURL(std::string_view text) {
    // Read once, so that the host and the path belong to the same engine.
    const Engine chosen = engine();
    return Url::make("https", searchHost(chosen), resultsPath(chosen), {{"q", std::string(text)}});
}

std::optional<Url> suggestURL(Engine engine, std::string_view text) {
    const std::string query(text);
    // The suggestion services have hosts, paths and parameters of their own, so the search tables
    // above don't serve here; Bing takes the text as "query", the others as "q".
    switch (engine) {
        case Engine::google:
            return Url::make("https", "suggestqueries.google.com", "/complete/search",
                             {{"client", "firefox"}, {"q", query}});
        case Engine::duckduckgo:
            return Url::make("https", "duckduckgo.com", "/ac/", {{"type", "list"}, {"q", query}});
        case Engine::bing:
            return Url::make("https", "api.bing.com", "/osjson.aspx", {{"query", query}});
        case Engine::ecosia:
            return Url::make("https", "ac.ecosia.org", "/autocomplete", {{"type", "list"}, {"q", query}});
    }
    return std::nullopt;
}

}  // namespace orvo::Prefs
