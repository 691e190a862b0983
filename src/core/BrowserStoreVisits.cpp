#include "core/BrowserStore.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <unordered_set>

#include "core/BrowserTab.h"
#include "platform/Dates.h"
#include "platform/Defaults.h"
#include "platform/NotificationBus.h"
#include "platform/Unicode.h"
#include "platform/VisitRows.h"

namespace orvo {
namespace {

using Clock = BrowserStore::Clock;
using Visit = BrowserStore::Visit;

constexpr std::string_view visitsKey = "browserVisits";

// Stored dates are whole microseconds since 1970.
std::int64_t microseconds(Clock::time_point date) {
    return std::chrono::duration_cast<std::chrono::microseconds>(date.time_since_epoch()).count();
}

// The first whole microsecond at or after the date, so that a visit's
// stored date is at or after it exactly when the visit's own date is.
std::int64_t microsecondsFrom(Clock::time_point date) {
    return std::chrono::ceil<std::chrono::microseconds>(date.time_since_epoch()).count();
}

Clock::time_point dateOf(std::int64_t micros) {
    constexpr std::int64_t bound = INT64_MAX / 1000;
    if (micros >= bound)
        return Clock::time_point::max();
    if (micros <= -bound)
        return Clock::time_point::min();
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(micros)));
}

VisitRows::Row rowOf(const Visit& visit) {
    return {0, visit.id, visit.url.absoluteString(), visit.title, microseconds(visit.date)};
}

// The owner's visits read from the rows; a row that does not read back is
// left out. The addresses were parsed when they were recorded, and are read
// back without parsing them again. `highest` ends as the highest row number.
std::vector<Visit> readVisits(const VisitRows& rows,
                              const std::string& owner,
                              std::optional<Clock::time_point> since,
                              std::int64_t& highest) {
    std::vector<Visit> list;
    // Room for one more, so that the next visit recorded does not move the
    // whole list to a larger block.
    if (highest == 0)
        list.reserve(rows.count(owner) + 1);
    rows.forEach(owner, since ? std::optional(microsecondsFrom(*since)) : std::nullopt, highest,
                 [&](const VisitRows::RowView& row) {
                     highest = std::max(highest, row.number);
                     if (auto url = Url::fromStored(row.url))
                         list.emplace_back(row.id, std::move(*url), std::string(row.title), dateOf(row.date));
                 });
    return list;
}

// The visits stored under the key as one encoded list, as they were kept
// before they became rows; none when there are none or they don't decode.
std::optional<std::vector<Visit>> readStoredList(const Defaults& defaults, const std::string& key) {
    auto data = defaults.dataValue(key);
    if (!data)
        return std::nullopt;
    auto json = Records::decode(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (!json || !json->is_array())
        return std::nullopt;
    std::vector<Visit> list;
    list.reserve(json->size());
    for (const auto& element : *json) {
        auto visit = Visit::fromJson(element);
        if (!visit)
            return std::nullopt;
        list.push_back(std::move(*visit));
    }
    return list;
}

// Moves a list kept under the old single key into rows, then removes the
// key. A list that does not decode is removed too: it was read as no visits
// before as well. Rows already there (a move cut short before the key was
// removed) are not added twice.
void moveStoredList(Defaults& defaults, const std::string& owner) {
    if (!defaults.contains(owner))
        return;
    if (auto list = readStoredList(defaults, owner); list && !list->empty()) {
        auto& rows = defaults.visitRows();
        std::unordered_set<Uuid> present;
        for (const auto& row : rows.rows(owner))
            present.insert(row.id);
        std::vector<VisitRows::Row> moved;
        moved.reserve(list->size());
        for (const auto& visit : *list)
            if (auto row = rowOf(visit); !present.contains(row.id))
                moved.push_back(std::move(row));
        std::stable_sort(moved.begin(), moved.end(),
                         [](const auto& a, const auto& b) { return a.date < b.date; });
        if (!moved.empty() && !rows.addAll(owner, moved, BrowserStore::visitLimit, nullptr))
            return;  // kept under the key, to be moved at the next start
    }
    defaults.remove(owner);
}

// What makes two visits the same for an import: the address and the whole
// second of the visit.
std::string duplicateKey(const std::string& url, std::int64_t micros) {
    const std::int64_t seconds = micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
    return url + "|" + std::to_string(seconds);
}

}  // namespace

std::optional<Url> BrowserStore::storedAddress(const Url& url) {
    if (url.absoluteString().size() > storedAddressLimit)
        return std::nullopt;
    return url.withoutUserInfo();
}

std::string BrowserStore::storedTitle(std::string_view title) {
    // A text has no more characters than bytes: one within the limit in
    // bytes needs no grapheme rules, which made an import of 5,000 visits
    // hold up the main loop.
    if (title.size() <= storedTitleLimit)
        return std::string(title);
    // A character takes at most a few dozen bytes in any sane text, so a cut
    // by bytes first spares the grapheme rules a title of megabytes; when it
    // cut, the last character of the rest may be partial and goes too.
    constexpr std::size_t byteBound = storedTitleLimit * 32;
    if (title.size() <= byteBound)
        return Unicode::prefix(title, storedTitleLimit);
    std::string_view rest = title.substr(0, byteBound);
    const char* end = nullptr;
    g_utf8_validate(rest.data(), static_cast<gssize>(rest.size()), &end);
    rest = rest.substr(0, static_cast<std::size_t>(end - rest.data()));
    const std::size_t whole = Unicode::characterCount(rest);
    return Unicode::prefix(rest, std::min(storedTitleLimit, whole > 0 ? whole - 1 : 0));
}

Records::Json BrowserStore::Visit::toJson() const {
    Records::Json json;
    json["id"] = id.string();
    json["url"] = url.absoluteString();
    json["title"] = title;
    json["date"] = Records::secondsSinceReference(date);
    return json;
}

std::optional<BrowserStore::Visit> BrowserStore::Visit::fromJson(const nlohmann::json& json) {
    auto id = Records::uuid(json, "id");
    auto url = Records::url(json, "url");
    auto title = Records::string(json, "title");
    auto date = Records::date(json, "date");
    if (!id || !url || !title || !date)
        return std::nullopt;
    return Visit{*id, std::move(*url), std::move(*title), *date};
}

void BrowserStore::restoreVisits() {
    visitHorizon_ = Dates::thirtyDaysBefore(Clock::now());
    const std::string owner = key(visitsKey);
    moveStoredList(defaults_, owner);
    defaults_.visitRows().signalChanged().connect(sigc::track_obj(
        [this, owner](const VisitRows::Change& change) {
            if (change.owner == owner && change.source != this)
                takeVisitsWrittenElsewhere(change.removed);
        },
        *this));
    reloadStoredVisits();
}

void BrowserStore::reloadStoredVisits() {
    std::int64_t highest = 0;
    auto list = readVisits(defaults_.visitRows(), key(visitsKey), visitHorizon_, highest);
    visitsSeen_ = highest;
    visits.set(std::move(list));
}

void BrowserStore::takeVisitsWrittenElsewhere(bool removed) {
    // Another window of the profile (or an import) changed the rows. Rows it
    // added are taken as they are; after a removal the list is read again.
    if (removed) {
        reloadStoredVisits();
        return;
    }
    auto added = readVisits(defaults_.visitRows(), key(visitsKey), visitHorizon_, visitsSeen_);
    if (added.empty())
        return;
    visits.modify([&](std::vector<Visit>& list) {
        const bool inOrder = list.empty() || list.back().date <= added.front().date;
        list.insert(list.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        if (!inOrder)
            std::stable_sort(list.begin(), list.end(), [](const Visit& a, const Visit& b) { return a.date < b.date; });
        keepNewestVisits(list);
    });
}

void BrowserStore::keepNewestVisits(std::vector<Visit>& list) const {
    if (visitHorizon_)
        std::erase_if(list, [&](const Visit& visit) { return visit.date < *visitHorizon_; });
    if (list.size() > visitLimit)
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(visitLimit));
}

void BrowserStore::recordVisit(BrowserTab& tab) {
    if (isPrivate_ || !tab.url.get())
        return;
    // An address past the limit is neither recorded nor saved: a page could
    // otherwise grow the stored history without bound.
    auto address = storedAddress(*tab.url.get());
    if (!address)
        return;
    // Pages that send the tab on by themselves, one after another, are one
    // visit, of the latest page: a page that does so on and on would else
    // push the user's own visits out of the list. The user's act starts
    // afresh.
    const auto cause = tab.visitCause();
    if (cause != BrowserTab::VisitCause::pageAfterPage)
        pageVisits_.erase(tab.id());
    const auto& current = visits.get();
    if (!current.empty() && current.back().url == *address)
        return;
    std::optional<Uuid> replacing;
    if (const auto run = pageVisits_.find(tab.id()); run != pageVisits_.end()) {
        if (std::any_of(current.rbegin(), current.rend(), [&](const Visit& v) { return v.id == run->second; }))
            replacing = run->second;
    }
    // Kept to the microsecond, as stored, so the window's list and the rows
    // compare dates alike.
    Visit visit{Uuid::random(), std::move(*address), storedTitle(tab.title()),
                std::chrono::time_point_cast<std::chrono::microseconds>(Clock::now())};
    const bool byPage = cause != BrowserTab::VisitCause::user;
    auto row = rowOf(visit);
    // The visit replaced, rows older than the window's 30 days and the
    // oldest past the limit go in the same write. A visit that couldn't be
    // stored isn't shown: the window shows what was saved, and the same page
    // visited again once the write can go through is recorded then, not
    // taken for a repeat.
    if (!defaults_.visitRows().add(key(visitsKey), row,
                                   visitHorizon_ ? std::optional(microsecondsFrom(*visitHorizon_)) : std::nullopt,
                                   visitLimit, this, replacing)) {
        saveSession();
        return;
    }
    if (byPage)
        pageVisits_[tab.id()] = visit.id;
    visitsSeen_ = std::max(visitsSeen_, row.number);
    visits.modify([&](std::vector<Visit>& list) {
        if (replacing)
            std::erase_if(list, [&](const Visit& v) { return v.id == *replacing; });
        list.push_back(std::move(visit));
        keepNewestVisits(list);
    });
    saveSession();
}

void BrowserStore::retitleVisit(BrowserTab& tab) {
    if (isPrivate_ || !tab.url.get())
        return;
    const auto address = storedAddress(*tab.url.get());
    if (!address)
        return;
    const auto& current = visits.get();
    const auto newest = std::find_if(current.rbegin(), current.rend(),
                                     [&](const Visit& visit) { return visit.url == *address; });
    if (newest == current.rend())
        return;
    std::string title = storedTitle(tab.title());
    if (newest->title == title)
        return;
    const Uuid id = newest->id;
    defaults_.visitRows().retitle(key(visitsKey), id, title, this);
    visits.modify([&](std::vector<Visit>& list) {
        for (auto visit = list.rbegin(); visit != list.rend(); ++visit)
            if (visit->id == id) {
                visit->title = std::move(title);
                break;
            }
    });
}

std::vector<BrowserStore::Visit> BrowserStore::todayVisits() const {
    const auto start = Dates::startOfDay(Clock::now());
    std::vector<Visit> today;
    for (const auto& visit : visits.get())
        if (visit.date >= start)
            today.push_back(visit);
    return today;
}

void BrowserStore::rewind(const Visit& visit) {
    if (auto tab = active(); tab && tab->url.get()) {
        tab->load(visit.url);
        return;
    }
    open(visit.url.absoluteString(), false);
}

void BrowserStore::clearHistory(std::optional<Clock::time_point> since) {
    if (!isPrivate_)
        defaults_.visitRows().removeSince(key(visitsKey),
                                          since ? std::optional(microsecondsFrom(*since)) : std::nullopt, this);
    visits.modify([&](std::vector<Visit>& list) {
        if (since)
            std::erase_if(list, [&](const Visit& visit) { return visit.date >= *since; });
        else
            list.clear();
    });
    closedTabs.set({});
}

void BrowserStore::removeVisit(const Visit& visit) {
    if (!isPrivate_)
        defaults_.visitRows().remove(key(visitsKey), visit.id, this);
    visits.modify([&](std::vector<Visit>& list) {
        std::erase_if(list, [&](const Visit& v) { return v.id == visit.id; });
    });
}

void BrowserStore::reloadVisits() {
    // An import may bring visits older than this window's 30 days; from now
    // on the window shows and keeps them.
    visitHorizon_.reset();
    reloadStoredVisits();
}

bool BrowserStore::clearStoredVisits(const Profile& profile) {
    Defaults& defaults = Defaults::standard();
    const std::string owner = profile.defaultsKey(visitsKey);
    const bool rows = defaults.visitRows().removeSince(owner, std::nullopt, nullptr);
    return defaults.remove(owner) && !defaults.contains(owner) && rows;
}

namespace {

// The incoming visits that are not stored yet, as rows in the order they
// are to be added: rows of one date read back in the order they were added,
// the stored ones first, then the incoming ones in their order.
std::vector<VisitRows::Row> newRows(const std::vector<Visit>& incoming, const VisitRows::StoredRows& stored) {
    std::unordered_set<std::string> seen;
    stored([&](const VisitRows::RowView& row) { seen.insert(duplicateKey(std::string(row.url), row.date)); });
    std::vector<VisitRows::Row> added;
    for (const auto& visit : incoming) {
        auto address = BrowserStore::storedAddress(visit.url);
        if (!address)
            continue;
        auto row = rowOf(Visit{visit.id, std::move(*address), BrowserStore::storedTitle(visit.title), visit.date});
        if (seen.insert(duplicateKey(row.url, row.date)).second)
            added.push_back(std::move(row));
    }
    std::stable_sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    return added;
}

}  // namespace

int BrowserStore::importVisits(const std::vector<Visit>& incoming, const Profile& profile) {
    Defaults& defaults = Defaults::standard();
    const std::string owner = profile.defaultsKey(visitsKey);
    moveStoredList(defaults, owner);
    auto& rows = defaults.visitRows();
    auto added = newRows(incoming, [&](const std::function<void(const VisitRows::RowView&)>& take) {
        rows.forEach(owner, std::nullopt, 0, take);
    });
    if (added.empty())
        return 0;
    if (!rows.addAll(owner, added, visitLimit, nullptr))
        return -1;
    NotificationBus::shared().post(historyImported);
    return static_cast<int>(added.size());
}

void BrowserStore::importVisitsInBackground(std::vector<Visit> incoming,
                                            const Profile& profile,
                                            std::function<void(int)> done) {
    Defaults& defaults = Defaults::standard();
    std::string owner = profile.defaultsKey(visitsKey);
    moveStoredList(defaults, owner);
    auto shared = std::make_shared<const std::vector<Visit>>(std::move(incoming));
    defaults.visitRows().addAllInBackground(
        std::move(owner), [shared](const VisitRows::StoredRows& stored) { return newRows(*shared, stored); },
        visitLimit, nullptr, [done = std::move(done)](std::optional<std::size_t> added) {
            if (!added) {
                done(-1);
                return;
            }
            if (*added > 0)
                NotificationBus::shared().post(historyImported);
            done(static_cast<int>(*added));
        });
}

}  // namespace orvo
