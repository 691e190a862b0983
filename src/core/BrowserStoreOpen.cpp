/*
 * Turns typed text into an address by trying one reading after another, with a search as the last
 * resort, and loads the result in the selected tab or a new one.
 */
#include "core/BrowserStore.h"

#include "core/Bang.h"
#include "core/BrowserTab.h"
#include "core/Prefs.h"
#include "platform/Unicode.h"

namespace orvo {

std::optional<Url> BrowserStore::resolve(std::string_view text) {
    const std::string trimmed = Unicode::trimmed(text);
    if (trimmed.empty())
        return std::nullopt;

    // A bang without a query falls through to the tests below.
    if (auto match = Bang::parse(trimmed); match && !match->query.empty())
        return Bang::expand(match->bang.urlTemplate, match->query);

    if (auto typed = Url::parse(trimmed)) {
        const std::string& scheme = typed->scheme();
        if (scheme == "http" || scheme == "https" || scheme == "file" || scheme == "about")
            return typed;
    }

    if (trimmed.find(' ') == std::string::npos && trimmed.find('.') != std::string::npos &&
        trimmed.back() != '.') {
        if (auto host = Url::parse("https://" + trimmed))
            return host;
    }

    return Prefs::searchURL(trimmed);
}

void BrowserStore::open(std::string_view text, bool newTab) {
    auto url = resolve(text);
    if (!url)
        return;
    if (!newTab) {
        if (auto tab = active()) {
            tab->load(*url);
            return;
        }
    }
    // The parameter hides the method's name, hence `this->`.
    this->newTab(std::move(url), true);
}

}  // namespace orvo
