/*
 * Builds the library's flat lists from the stores' records, narrowed by a search text. of()
 * chooses the builder for a section and hands it the records as they stand at the call. Visits and
 * closed tabs are walked from the back of their lists and matched here through contains(), while
 * bookmarks come already matched and ordered by their store. The entries hold their own fields, so
 * a list stays usable after the stores change.
 */
#include "library/LibraryRows.h"

#include <functional>
#include <map>

#include "library/LibraryDates.h"
#include "platform/Dates.h"
#include "platform/Unicode.h"

namespace orvo {

std::string LibraryEntry::host() const {
    return url.host().value_or("");
}

namespace LibraryRows {
namespace {

// Whether `text` in lower case holds the lower-cased search text `lowered`.
bool contains(std::string_view text, const std::string& lowered) {
    // The empty test comes first, so an unfiltered list is built without lower-casing any title or
    // address.
    return lowered.empty() || Unicode::lowercased(text).find(lowered) != std::string::npos;
}

}  // namespace

std::vector<LibraryEntry> history(const std::vector<BrowserStore::Visit>& visits,
                                  std::string_view query,
                                  Clock::time_point now) {
    const std::string lowered = Unicode::lowercased(query);
    // Each visit's calendar day. Consecutive visits mostly share a day, so
    // the last day's bounds are kept and only a visit outside them asks the
    // calendar again.
    std::map<Clock::time_point, std::vector<const BrowserStore::Visit*>, std::greater<>> days;
    Clock::time_point dayStart{}, nextDay{};
    std::vector<const BrowserStore::Visit*>* day = nullptr;
    for (auto visit = visits.rbegin(); visit != visits.rend(); ++visit) {
        if (!contains(visit->title, lowered) && !contains(visit->url.absoluteString(), lowered))
            continue;
        // A visit at 00:10 on Tuesday sets the bounds to Tuesday; the next one, from 23:50 on
        // Monday, lies before dayStart and moves them to Monday. A visit out of date order finds
        // its day's group again by the map key, so no day gets two headers.
        if (!day || visit->date < dayStart || visit->date >= nextDay) {
            dayStart = Dates::startOfDay(visit->date);
            // A calendar day lasts 23 to 25 hours, so 26 hours on is always
            // within the next one.
            nextDay = Dates::startOfDay(dayStart + std::chrono::hours(26));
            day = &days[dayStart];
        }
        day->push_back(&*visit);
    }

    std::vector<LibraryEntry> list;
    // A day is in the map only if one of its visits matched, so a search leaves no header without
    // rows.
    for (const auto& [start, members] : days) {
        list.push_back({LibraryEntry::Kind::day, LibraryDates::dayLabel(start, now), {}, {}, {}, start});
        for (const BrowserStore::Visit* visit : members)
            list.push_back({LibraryEntry::Kind::visit, {}, visit->id, visit->url, visit->title, visit->date});
    }
    return list;
}

std::vector<LibraryEntry> bookmarks(const BookmarkStore& store, std::string_view query) {
    std::vector<LibraryEntry> list;
    for (const auto& bookmark : store.matching(query))
        list.push_back(
            {LibraryEntry::Kind::bookmark, {}, bookmark.id, bookmark.url, bookmark.title, bookmark.date});
    return list;
}

std::vector<LibraryEntry> closed(const std::vector<BrowserStore::ClosedTab>& tabs, std::string_view query) {
    const std::string lowered = Unicode::lowercased(query);
    std::vector<LibraryEntry> list;
    for (auto tab = tabs.rbegin(); tab != tabs.rend(); ++tab)
        if (contains(tab->title, lowered))
            list.push_back({LibraryEntry::Kind::closedTab, {}, tab->id, tab->url, tab->title, tab->date});
    return list;
}

std::vector<LibraryEntry> of(LibrarySection section,
                             const BrowserStore& store,
                             const BookmarkStore& bookmarkStore,
                             std::string_view query,
                             Clock::time_point now) {
    // History leaves through the break to the return below the switch, so every path gives a list.
    switch (section) {
        case LibrarySection::bookmarks:
            return bookmarks(bookmarkStore, query);
        case LibrarySection::closed:
            return closed(store.closedTabs.get(), query);
        case LibrarySection::history:
            break;
    }
    return history(store.visits.get(), query, now);
}

}  // namespace LibraryRows
}  // namespace orvo
