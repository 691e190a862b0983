#include "core/BrowserStore.h"

#include <algorithm>
#include <unordered_set>

#include "core/BrowserTab.h"
#include "platform/Dates.h"
#include "platform/Defaults.h"
#include "platform/NotificationBus.h"
#include "platform/Unicode.h"

namespace orvo {
namespace {

constexpr std::string_view visitsKey = "browserVisits";

// The visits stored under the key, or none when there are none or they don't
// decode, as opposed to a stored empty list.
std::optional<std::vector<BrowserStore::Visit>> readStoredVisits(const Defaults& defaults,
                                                                 const std::string& key) {
    auto data = defaults.dataValue(key);
    if (!data)
        return std::nullopt;
    auto json = Records::decode(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (!json || !json->is_array())
        return std::nullopt;
    std::vector<BrowserStore::Visit> list;
    list.reserve(json->size());
    for (const auto& element : *json) {
        auto visit = BrowserStore::Visit::fromJson(element);
        if (!visit)
            return std::nullopt;
        list.push_back(std::move(*visit));
    }
    return list;
}

// What makes two visits the same for an import: the address and the whole
// second of the visit.
std::string duplicateKey(const BrowserStore::Visit& visit) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(visit.date.time_since_epoch()).count();
    return visit.url.absoluteString() + "|" + std::to_string(seconds);
}

}  // namespace

std::optional<Url> BrowserStore::storedAddress(const Url& url) {
    if (url.absoluteString().size() > storedAddressLimit)
        return std::nullopt;
    return url.withoutUserInfo();
}

std::string BrowserStore::storedTitle(std::string_view title) {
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

template <class Change>
void BrowserStore::changeStoredVisits(Change change) {
    if (isPrivate_) {
        auto list = visits.get();
        change(list);
        visits.set(std::move(list));
        return;
    }
    // The stored list is read fresh for every change; while it is still what
    // this window wrote last, the window's own list is that list already and
    // is taken without decoding it again.
    const std::string storeKey = key(visitsKey);
    const auto data = defaults_.dataValue(storeKey);
    auto list =
        data && !visitsWritten_.empty() && *data == visitsWritten_ ? visits.get() : load<Visit>(visitsKey);
    change(list);
    if (visitHorizon_)
        std::erase_if(list, [&](const Visit& visit) { return visit.date < *visitHorizon_; });
    Records::Json array = Records::Json::array();
    for (const auto& visit : list)
        array.push_back(visit.toJson());
    Bytes bytes = Records::encodeData(array);
    if (defaults_.setData(storeKey, bytes))
        visitsWritten_ = std::move(bytes);
    else
        visitsWritten_.clear();
    visits.set(std::move(list));
}

void BrowserStore::recordVisit(BrowserTab& tab) {
    if (isPrivate_ || !tab.url.get())
        return;
    // An address past the limit is neither recorded nor saved: a page could
    // otherwise grow the stored history without bound.
    auto address = storedAddress(*tab.url.get());
    if (!address)
        return;
    const auto& current = visits.get();
    if (!current.empty() && current.back().url == *address)
        return;
    Visit visit{Uuid::random(), std::move(*address), storedTitle(tab.title()), Clock::now()};
    changeStoredVisits([&](std::vector<Visit>& list) {
        list.push_back(std::move(visit));
        if (list.size() > visitLimit)
            list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(visitLimit));
    });
    saveSession();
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
    changeStoredVisits([&](std::vector<Visit>& list) {
        if (since)
            std::erase_if(list, [&](const Visit& visit) { return visit.date >= *since; });
        else
            list.clear();
    });
    closedTabs.set({});
}

void BrowserStore::removeVisit(const Visit& visit) {
    changeStoredVisits([&](std::vector<Visit>& list) {
        std::erase_if(list, [&](const Visit& v) { return v.id == visit.id; });
    });
}

void BrowserStore::reloadVisits() {
    auto stored = readStoredVisits(defaults_, key(visitsKey));
    if (!stored)
        return;
    // An import may bring visits older than this window's 30 days; from now
    // on the window shows and keeps them.
    visitHorizon_.reset();
    visits.set(std::move(*stored));
}

int BrowserStore::importVisits(const std::vector<Visit>& incoming, const Profile& profile) {
    Defaults& defaults = Defaults::standard();
    const std::string storeKey = profile.defaultsKey(visitsKey);
    auto list = readStoredVisits(defaults, storeKey).value_or(std::vector<Visit>{});

    std::unordered_set<std::string> seen;
    for (const auto& visit : list)
        seen.insert(duplicateKey(visit));
    std::vector<Visit> added;
    for (const auto& visit : incoming) {
        auto address = storedAddress(visit.url);
        if (!address)
            continue;
        Visit kept{visit.id, std::move(*address), storedTitle(visit.title), visit.date};
        if (seen.insert(duplicateKey(kept)).second)
            added.push_back(std::move(kept));
    }
    if (added.empty())
        return 0;

    list.insert(list.end(), added.begin(), added.end());
    std::stable_sort(list.begin(), list.end(),
                     [](const Visit& a, const Visit& b) { return a.date < b.date; });
    if (list.size() > visitLimit)
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(visitLimit));
    Records::writeList(defaults, storeKey, list);
    NotificationBus::shared().post(historyImported);
    return static_cast<int>(added.size());
}

}  // namespace orvo
