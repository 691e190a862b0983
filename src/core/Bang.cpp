/*
 * Recognises a shortcut typed before a query and turns the query into a search address. parse()
 * looks the shortcut up in the fixed table of all() and returns a copy of it with the rest of the
 * text; expand() then builds the URL from a template and a query.
 */
#include "core/Bang.h"

#include <glib.h>

#include "platform/Unicode.h"

namespace orvo {

const std::array<Bang, 10>& Bang::all() {
    // The views point at string literals, so a copied Bang stays valid.
    static constexpr std::array<Bang, 10> bangs{{
        {"!g", "Google", "google.com", "https://www.google.com/search?q=%s"},
        {"!d", "DuckDuckGo", "duckduckgo.com", "https://duckduckgo.com/?q=%s"},
        {"!b", "Bing", "bing.com", "https://www.bing.com/search?q=%s"},
        {"!w", "Wikipedia", "wikipedia.org", "https://en.wikipedia.org/w/index.php?search=%s"},
        {"!yt", "YouTube", "youtube.com", "https://www.youtube.com/results?search_query=%s"},
        {"!m", "Maps", "maps.apple.com", "https://maps.apple.com/?q=%s"},
        {"!i", "Images", "google.com", "https://www.google.com/search?udm=2&q=%s"},
        {"!gh", "GitHub", "github.com", "https://github.com/search?q=%s"},
        {"!r", "Reddit", "reddit.com", "https://www.reddit.com/search/?q=%s"},
        {"!a", "Amazon", "amazon.com", "https://www.amazon.com/s?k=%s"},
    }};
    return bangs;
}

std::optional<Bang::Match> Bang::parse(std::string_view text) {
    const std::string trimmed = Unicode::trimmedOfSpaces(text);
    if (trimmed.empty() || trimmed.front() != '!')
        return std::nullopt;
    // A bare "!w", or "!w" with blanks after it, has no blank left once trimmed and gives no
    // match.
    const auto blank = trimmed.find(' ');
    if (blank == std::string::npos)
        return std::nullopt;
    // "!W rust lang" gives the key "!w" and the query "rust lang".
    const std::string key = Unicode::lowercased(std::string_view(trimmed).substr(0, blank));
    for (const Bang& bang : all()) {
        if (bang.key == key)
            return Match{bang, Unicode::trimmedOfSpaces(std::string_view(trimmed).substr(blank))};
    }
    return std::nullopt;
}

std::optional<Url> Bang::expand(std::string_view urlTemplate, std::string_view query) {
    // Text that is not UTF-8 has no query encoding. Handing it on raw would
    // let its bytes change the URL's meaning, so such a query gives no URL.
    if (!g_utf8_validate(query.data(), static_cast<gssize>(query.size()), nullptr))
        return std::nullopt;
    const std::string encoded = Url::percentEncode(query, Url::queryValueKept);
    std::string text;
    text.reserve(urlTemplate.size() + encoded.size());
    for (std::size_t i = 0; i < urlTemplate.size(); ++i) {
        // At the last character compare() sees only that one, so a lone "%" there is copied as it
        // is. The query goes to a separate string that isn't scanned, so a "%s" typed in it isn't
        // replaced.
        if (urlTemplate.compare(i, 2, "%s") == 0) {
            text += encoded;
            ++i;
        } else {
            text.push_back(urlTemplate[i]);
        }
    }
    return Url::parse(text);
}

}  // namespace orvo
