#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sigc++/sigc++.h>

#include "core/Profile.h"
#include "platform/BackgroundJob.h"
#include "platform/Defaults.h"
#include "platform/Published.h"
#include "platform/Records.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "platform/WeakToken.h"

namespace orvo {

// The flat list of bookmarks of one profile, kept whole in the defaults
// database. There is one store per profile for the whole process, so every
// window of the profile, private ones included, sees a change at once.
class BookmarkStore {
  public:
    struct Bookmark {
        Uuid id;
        Url url;
        std::string title;
        Records::Clock::time_point date;

        bool operator==(const Bookmark&) const = default;

        Records::Json toJson() const;
        static std::optional<Bookmark> fromJson(const nlohmann::json& object);
    };

    static constexpr std::string_view baseKey = "orvoBookmarks";
    // The most bookmarks one call of add() appends.
    static constexpr std::size_t addLimit = 5000;

    // The profile's one store, made on first use and kept for the life of
    // the process.
    static BookmarkStore& store(const Profile& profile);

    // Loads the list stored under `key`. Only store(for:) and tests make stores.
    BookmarkStore(std::string key, Defaults& defaults);
    BookmarkStore(const BookmarkStore&) = delete;
    BookmarkStore& operator=(const BookmarkStore&) = delete;

    // Newest toggled first; bulk additions at the end in the order given.
    const std::vector<Bookmark>& items() const { return items_.get(); }
    sigc::signal<void()>& signalItemsChanged() { return items_.signalChanged(); }
    const std::string& key() const { return key_; }

    // Whether a bookmark has exactly this URL; no normalisation.
    bool contains(const std::optional<Url>& url) const;
    // Removes the first bookmark of an http or https URL, else puts a new one
    // at the front. Other URLs change nothing, nor does a change that can't be
    // stored.
    void toggle(const std::optional<Url>& url, const std::string& title);
    // The bookmarks whose lower-cased title or URL contains the lower-cased
    // text, in list order; all of them for the empty text.
    std::vector<Bookmark> matching(std::string_view text) const;
    // Appends the pairs whose URL is not bookmarked yet, the first of each
    // URL, at most addLimit of them; returns how many were appended. An
    // address longer than history keeps is left out, and a title is cut as
    // history cuts it (BrowserStore::storedAddressLimit, storedTitle()).
    std::size_t add(const std::vector<std::pair<Url, std::string>>& pairs);
    // The same as add() for a large batch: the new list is built, encoded
    // and stored in one write on workers, and shown once stored, so the main
    // loop waits for none of it. When the list changed meanwhile the work
    // starts again from the changed list.
    // `stillWanted` is asked right before the write; when it says no,
    // nothing is stored and `done` gets 0. `done` gets how many were
    // appended, on the main loop; it is not called once the store is gone.
    void addInBackground(std::vector<std::pair<Url, std::string>> pairs,
                         std::function<bool()> stillWanted,
                         std::function<void(std::size_t)> done);
    // Removes every bookmark with the bookmark's id, and saves; nothing
    // changes when the change can't be stored.
    void remove(const Bookmark& bookmark);

  private:
    // Writes the list, and makes it the items only once it is stored; says
    // whether it was.
    bool publishIfStored(std::vector<Bookmark> list);

    Defaults& defaults_;
    std::string key_;
    Published<std::vector<Bookmark>> items_;
    // Counts the changes of the list, so that work begun on a copy of it
    // can tell whether the copy is still the list.
    std::uint64_t revision_ = 0;
    std::vector<BackgroundJob> additions_;
    // Writes of additions are the defaults' jobs: they find the store gone.
    WeakToken<BookmarkStore> life_{this};
};

}  // namespace orvo
