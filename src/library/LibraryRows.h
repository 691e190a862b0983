#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/BookmarkStore.h"
#include "core/BrowserStore.h"
#include "core/LibrarySection.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

namespace orvo {

// One item of the library's list: a day header or a row for a visit, a
// bookmark or a closed tab, with the record's fields as they were when the
// list was made.
struct LibraryEntry {
    using Clock = std::chrono::system_clock;
    enum class Kind { day, visit, bookmark, closedTab };

    Kind kind = Kind::visit;
    // The day header's text; empty for rows.
    std::string label;
    Uuid id;
    Url url;
    std::string title;
    Clock::time_point date;

    bool operator==(const LibraryEntry&) const = default;

    bool isRow() const { return kind != Kind::day; }
    // The host the row shows: empty for a URL without one.
    std::string host() const;
};

// The list of one section for a search text, worked out afresh from the
// stores' lists on every call.
namespace LibraryRows {

using Clock = std::chrono::system_clock;

// The visits whose title or address contains the search text in any case,
// newest stored first, under a header per calendar day, the newest day
// first; `now` decides which day is today.
std::vector<LibraryEntry> history(const std::vector<BrowserStore::Visit>& visits,
                                  std::string_view query,
                                  Clock::time_point now);
// The bookmarks the store finds for the text, in the store's order.
std::vector<LibraryEntry> bookmarks(const BookmarkStore& store, std::string_view query);
// The closed tabs whose title contains the search text in any case (their
// addresses are not searched), the most recently closed first.
std::vector<LibraryEntry> closed(const std::vector<BrowserStore::ClosedTab>& tabs, std::string_view query);

// The list of the section, from the window's store and its profile's bookmarks.
std::vector<LibraryEntry> of(LibrarySection section,
                             const BrowserStore& store,
                             const BookmarkStore& bookmarkStore,
                             std::string_view query,
                             Clock::time_point now);

}  // namespace LibraryRows

}  // namespace orvo
