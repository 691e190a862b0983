#include "core/BookmarkStore.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/SharedInstance.h"
#include "platform/Unicode.h"

namespace orvo {
namespace {

// The stored date has microsecond precision; making the date at that
// precision lets a bookmark read back equal to the one that was written.
Records::Clock::time_point now() {
    return std::chrono::floor<std::chrono::microseconds>(Records::Clock::now());
}

}  // namespace

Records::Json BookmarkStore::Bookmark::toJson() const {
    Records::Json object;
    object["id"] = id.string();
    object["url"] = url.absoluteString();
    object["title"] = title;
    object["date"] = Records::secondsSinceReference(date);
    return object;
}

std::optional<BookmarkStore::Bookmark> BookmarkStore::Bookmark::fromJson(const nlohmann::json& object) {
    auto id = Records::uuid(object, "id");
    auto url = Records::url(object, "url");
    auto title = Records::string(object, "title");
    auto date = Records::date(object, "date");
    if (!id || !url || !title || !date)
        return std::nullopt;
    return Bookmark{*id, std::move(*url), std::move(*title), *date};
}

BookmarkStore& BookmarkStore::store(const Profile& profile) {
    using Stores = std::unordered_map<Uuid, std::unique_ptr<BookmarkStore>>;
    static SharedInstance<Stores> stores([] { return std::make_unique<Stores>(); });
    auto& entry = stores.get()[profile.id];
    if (!entry)
        entry = std::make_unique<BookmarkStore>(profile.defaultsKey(baseKey), Defaults::standard());
    return *entry;
}

BookmarkStore::BookmarkStore(std::string key, Defaults& defaults)
    : defaults_(defaults), key_(std::move(key)), items_(Records::readList<Bookmark>(defaults_, key_)) {}

bool BookmarkStore::contains(const std::optional<Url>& url) const {
    if (!url)
        return false;
    const auto& list = items();
    return std::any_of(list.begin(), list.end(), [&](const Bookmark& b) { return b.url == *url; });
}

void BookmarkStore::toggle(const std::optional<Url>& url, const std::string& title) {
    if (!url || (url->scheme() != "http" && url->scheme() != "https"))
        return;
    auto list = items();
    auto it = std::find_if(list.begin(), list.end(), [&](const Bookmark& b) { return b.url == *url; });
    if (it != list.end())
        list.erase(it);
    else
        list.insert(list.begin(), Bookmark{Uuid::random(), *url, title, now()});
    publishIfStored(std::move(list));
}

std::vector<BookmarkStore::Bookmark> BookmarkStore::matching(std::string_view text) const {
    const std::string query = Unicode::lowercased(text);
    if (query.empty())
        return items();
    std::vector<Bookmark> found;
    for (const auto& bookmark : items()) {
        if (Unicode::lowercased(bookmark.title).find(query) != std::string::npos ||
            Unicode::lowercased(bookmark.url.absoluteString()).find(query) != std::string::npos)
            found.push_back(bookmark);
    }
    return found;
}

std::size_t BookmarkStore::add(const std::vector<std::pair<Url, std::string>>& pairs) {
    std::unordered_set<std::string> seen;
    for (const auto& bookmark : items())
        seen.insert(bookmark.url.absoluteString());
    std::vector<Bookmark> added;
    for (const auto& [url, title] : pairs) {
        if (added.size() == addLimit)
            break;
        if (seen.insert(url.absoluteString()).second)
            added.push_back(Bookmark{Uuid::random(), url, title, now()});
    }
    if (added.empty())
        return 0;
    auto list = items();
    list.insert(list.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    items_.set(std::move(list));
    save();
    return added.size();
}

void BookmarkStore::remove(const Bookmark& bookmark) {
    auto list = items();
    std::erase_if(list, [&](const Bookmark& b) { return b.id == bookmark.id; });
    publishIfStored(std::move(list));
}

void BookmarkStore::publishIfStored(std::vector<Bookmark> list) {
    // A list that couldn't be written isn't shown either: the star and the
    // library keep showing what is stored, and the defaults tell the user.
    if (Records::writeList(defaults_, key_, list))
        items_.set(std::move(list));
}

void BookmarkStore::save() {
    Records::writeList(defaults_, key_, items());
}

}  // namespace orvo
