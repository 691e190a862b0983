#include "core/BookmarkStore.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "core/BrowserStore.h"
#include "platform/SharedInstance.h"
#include "platform/Unicode.h"

namespace orvo {
namespace {

using Bookmark = BookmarkStore::Bookmark;
using Pairs = std::vector<std::pair<Url, std::string>>;

// The stored date has microsecond precision; making the date at that
// precision lets a bookmark read back equal to the one that was written.
Records::Clock::time_point now() {
    return std::chrono::floor<std::chrono::microseconds>(Records::Clock::now());
}

// The bookmarks add() appends to the list for the pairs. Touches nothing
// shared, so it runs on a worker as well.
std::vector<Bookmark> newBookmarks(const std::vector<Bookmark>& list, const Pairs& pairs) {
    std::unordered_set<std::string> seen;
    for (const auto& bookmark : list)
        seen.insert(bookmark.url.absoluteString());
    std::vector<Bookmark> added;
    const auto date = now();
    for (const auto& [url, title] : pairs) {
        if (added.size() == BookmarkStore::addLimit)
            break;
        // An address of megabytes would be carried into every list, search
        // and stored copy of the bookmarks; history refuses it too.
        if (url.absoluteString().size() > BrowserStore::storedAddressLimit)
            continue;
        if (seen.insert(url.absoluteString()).second)
            added.push_back(Bookmark{Uuid::random(), url, BrowserStore::storedTitle(title), date});
    }
    return added;
}

// A list with its additions, and its encoding when anything was added.
struct Merged {
    std::vector<Bookmark> list;
    Bytes encoded;
    std::size_t added = 0;
};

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
    : defaults_(defaults), key_(std::move(key)), items_(Records::readList<Bookmark>(defaults_, key_)) {
    items_.signalChanged().connect([this] { ++revision_; });
}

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
    auto added = newBookmarks(items(), pairs);
    if (added.empty())
        return 0;
    auto list = items();
    list.insert(list.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    return publishIfStored(std::move(list)) ? added.size() : 0;
}

void BookmarkStore::addInBackground(Pairs pairs,
                                    std::function<bool()> stillWanted,
                                    std::function<void(std::size_t)> done) {
    std::erase_if(additions_, [](const BackgroundJob& job) { return !job.isRunning(); });
    auto shared = std::make_shared<Pairs>(std::move(pairs));
    additions_.push_back(BackgroundJob::run<Merged>(
        [list = items(), shared](const Cancellable&) mutable {
            Merged merged{std::move(list), {}, 0};
            auto added = newBookmarks(merged.list, *shared);
            merged.added = added.size();
            if (!added.empty()) {
                merged.list.insert(merged.list.end(), std::make_move_iterator(added.begin()),
                                   std::make_move_iterator(added.end()));
                merged.encoded = Records::encodeList(merged.list);
            }
            return merged;
        },
        [this, revision = revision_, shared, stillWanted = std::move(stillWanted),
         done = std::move(done)](Merged merged) mutable {
            if (revision != revision_) {
                addInBackground(std::move(*shared), std::move(stillWanted), std::move(done));
                return;
            }
            if (merged.added == 0 || !stillWanted()) {
                done(0);
                return;
            }
            // The write goes on a worker too. A change made meanwhile
            // stores a list without the batch, before or after this write:
            // the batch is merged into that list again.
            auto list = std::make_shared<std::vector<Bookmark>>(std::move(merged.list));
            defaults_.setInBackground(
                key_, Defaults::Value{std::move(merged.encoded)},
                [self = life_.weak(), revision = revision_, list, added = merged.added, shared,
                 stillWanted = std::move(stillWanted), done = std::move(done)](bool stored) mutable {
                    BookmarkStore* store = self.get();
                    if (!store)
                        return;
                    if (revision != store->revision_) {
                        store->addInBackground(std::move(*shared), std::move(stillWanted), std::move(done));
                        return;
                    }
                    // As publishIfStored: a batch that couldn't be written
                    // isn't shown.
                    if (!stored) {
                        done(0);
                        return;
                    }
                    store->items_.set(std::move(*list));
                    done(added);
                });
        }));
}

void BookmarkStore::remove(const Bookmark& bookmark) {
    auto list = items();
    std::erase_if(list, [&](const Bookmark& b) { return b.id == bookmark.id; });
    publishIfStored(std::move(list));
}

bool BookmarkStore::publishIfStored(std::vector<Bookmark> list) {
    // A list that couldn't be written isn't shown either: the star and the
    // library keep showing what is stored, and the defaults tell the user.
    if (!Records::writeList(defaults_, key_, list))
        return false;
    items_.set(std::move(list));
    return true;
}

}  // namespace orvo
