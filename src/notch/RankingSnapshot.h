#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/Prefs.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

namespace orvo {

// What the command bar's ranking reads of the window's models, copied out as
// plain data so the ranking is a pure function of the typed text and this.
// The notch view fills it from the browser store, the bookmarks and the
// suggester, and renews it when one of them changes.
struct RankingSnapshot {
    using Clock = std::chrono::system_clock;

    // Each row keeps, beside the model's fields, the forms the ranking
    // compares, worked out once when the snapshot is made rather than on
    // every keystroke. `siteKey` is the host that the top hit counts: the
    // percent-encoded host, lower-cased, without one leading "www.".
    struct Tab {
        Tab(Uuid id, std::optional<Url> url, std::string title);

        Uuid id;
        std::optional<Url> url;  // none while the tab shows the new-tab page
        std::string title;       // the tab's shown title ("New tab" without a page)
        std::string host;        // decoded, every "www." removed; "" without one
        std::string loweredTitle;
        std::string loweredHost;
        std::string siteKey;
    };
    struct Visit {
        Visit(Uuid id, Url url, std::string title, Clock::time_point date);

        Uuid id;
        Url url;
        std::string title;
        Clock::time_point date;
        // The query when the URL is an engine's results page.
        std::optional<std::string> searchTerm;
        std::string loweredTitle;
        std::string loweredURL;
        std::string siteKey;
    };
    struct Bookmark {
        Bookmark(Uuid id, Url url, std::string title);

        Uuid id;
        Url url;
        std::string title;
        std::string loweredTitle;
        std::string loweredURL;
        std::string siteKey;
    };

    std::vector<Tab> tabs;         // in display order
    std::optional<Uuid> notchTab;  // the active tab, which the notch shows
    std::vector<Visit> visits;     // oldest first
    // The start of the current day in the user's calendar; visits at or after
    // it are today's.
    Clock::time_point startOfToday;
    std::vector<Bookmark> bookmarks;       // in stored order
    std::vector<std::string> predictions;  // the suggester's
    Prefs::Engine engine = Prefs::Engine::google;
    bool isPrivate = false;
    bool suggestionsOn = true;
};

}  // namespace orvo
