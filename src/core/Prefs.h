#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Url.h"

// The helpers through which the browser reads user settings. Settings are read
// where they are used, with their defaults written at the reading site, so a
// changed setting takes effect at its next reading.
namespace orvo::Prefs {

enum class Engine { google, duckduckgo, bing, ecosia };

inline constexpr std::array<Engine, 4> allEngines{Engine::google, Engine::duckduckgo, Engine::bing,
                                                  Engine::ecosia};

// "google", "duckduckgo", "bing", "ecosia"; also the engine's id.
std::string_view rawValue(Engine engine);
// Exactly one of the four raw values, case-sensitive; anything else gives none.
std::optional<Engine> engineFromRawValue(std::string_view raw);
// "Google", "DuckDuckGo", "Bing", "Ecosia".
std::string_view name(Engine engine);
// The engine's web search host, for example "www.google.com".
std::string_view searchHost(Engine engine);
// "/search", or "/" for DuckDuckGo.
std::string_view resultsPath(Engine engine);

// A stored Bool (a number counts as true when not zero), or `fallback` when
// the key holds no value.
bool boolean(std::string_view key, bool fallback);

// The engine stored under "searchEngine", else google.
Engine engine();

// The chosen engine's results URL with the one query item "q" = text. "+",
// "&", "=" and "#" are escaped with everything else a query value can't hold,
// so the engine reads the text back unchanged.
std::optional<Url> searchURL(std::string_view text);

// The engine's own domain, without "www.", by which its results pages are
// recognised.
std::string_view searchDomain(Engine engine);

struct SearchQuery {
    Engine engine;
    std::string query;
    bool operator==(const SearchQuery&) const = default;
};

// Whether the URL is a results page of one of the four engines, and the
// search text that page shows ("+" read as a blank).
std::optional<SearchQuery> searchQuery(const std::optional<Url>& url);

// The engine's suggestion request for the text (OpenSearch suggestions as
// JSON), or none when the URL can't be formed.
std::optional<Url> suggestURL(Engine engine, std::string_view text);

// The notification that clears history in every window.
inline constexpr const char* clearHistory = "OrvoClearHistory";

}  // namespace orvo::Prefs
