#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Url.h"

namespace orvo {

// A search shortcut typed in front of a query ("!w rust") that sends the
// query to one site's own search instead of the chosen engine.
struct Bang {
    struct Match;

    std::string_view key;  // with the leading "!", lower case
    std::string_view name;
    std::string_view host;         // the site's own domain, without "www."
    std::string_view urlTemplate;  // absolute https URL text with one "%s" for the query

    const std::string_view& id() const { return key; }
    bool operator==(const Bang&) const = default;

    // The built-in shortcuts, in lookup order.
    static const std::array<Bang, 10>& all();

    // Splits a built-in bang and its query from typed text: none unless the
    // text, trimmed of horizontal white space, starts with "!" and holds a
    // blank, and the word before the blank is a built-in key in any case.
    static std::optional<Match> parse(std::string_view text);

    // The template with every "%s" replaced by the query, escaped for a URL
    // query value (so "&", "+", "=", "?" and "#" reach the site as themselves).
    static std::optional<Url> expand(std::string_view urlTemplate, std::string_view query);
};

struct Bang::Match {
    Bang bang;
    std::string query;
};

}  // namespace orvo
