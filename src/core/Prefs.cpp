#include "core/Prefs.h"

#include "platform/Defaults.h"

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
    return "google";
}

std::optional<Engine> engineFromRawValue(std::string_view raw) {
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

bool boolean(std::string_view key, bool fallback) {
    return Defaults::standard().boolValue(key).value_or(fallback);
}

Engine engine() {
    auto raw = Defaults::standard().stringValue("searchEngine");
    if (!raw)
        return Engine::google;
    return engineFromRawValue(*raw).value_or(Engine::google);
}

std::optional<Url> searchURL(std::string_view text) {
    const Engine chosen = engine();
    return Url::make("https", searchHost(chosen), resultsPath(chosen), {{"q", std::string(text)}});
}

}  // namespace orvo::Prefs
