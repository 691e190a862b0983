#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Url.h"

namespace orvo {

class BrowserTab;

// The result list of a search engine's results page, read by a script in the
// page: up to six rows of title, link, snippet and the address the page
// prints under the title.
struct SearchResults {
    static constexpr std::size_t rowLimit = 6;
    static constexpr std::size_t snippetLimit = 360;

    struct Row {
        std::string title;
        Url url;
        std::string snippet;
        std::optional<Url> shown;
        bool operator==(const Row&) const = default;
    };

    // The script; its value is the JSON text of a list of
    // [title, link, snippet, shown] lists. Its texts are made well-formed
    // (a lone surrogate becomes U+FFFD) before the snippet is cut to 360
    // UTF-16 units, and a cut that splits a pair drops the half, so the
    // list always reads as JSON.
    static const char* const script;

    // The rows of the script's value, in order: each element that is a list
    // of at least three items whose first is a non-empty text and whose
    // second is a text that reads as a URL. Anything else gives no rows.
    static std::vector<Row> rows(std::string_view json);

    // Runs the script in the tab's page; `done` gets the rows on the main
    // loop (none on any failure).
    static void read(const BrowserTab& tab, std::function<void(std::vector<Row>)> done);
};

}  // namespace orvo
