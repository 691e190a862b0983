/*
 * Moves pages between tabs and the shelf, and switches the reader on and off. Shelf changes run
 * through one helper that edits the list, saves it and publishes it. The reader's article arrives
 * through a callback, so it is tied to a tab id and checked against the tab's address when read.
 */
#include "core/BrowserStore.h"

#include <algorithm>

#include "core/BrowserTab.h"
#include "platform/Beep.h"

namespace orvo {
namespace {

constexpr std::string_view shelfKey = "browserShelf";

}  // namespace

Records::Json BrowserStore::Parked::toJson() const {
    Records::Json json;
    json["id"] = id.string();
    json["url"] = url.absoluteString();
    json["title"] = title;
    return json;
}

std::optional<BrowserStore::Parked> BrowserStore::Parked::fromJson(const nlohmann::json& json) {
    auto id = Records::uuid(json, "id");
    auto url = Records::url(json, "url");
    auto title = Records::string(json, "title");
    if (!id || !url || !title)
        return std::nullopt;
    return Parked{*id, std::move(*url), std::move(*title)};
}

// Like the visits: the change goes onto the shelf as stored now, so a tab
// parked in another window of the profile stays on it.
template <class Change>
void BrowserStore::changeStoredShelf(Change change) {
    // A private store works on its in-memory list, since load() would bring in the profile's
    // stored shelf; save() does nothing for it.
    auto list = isPrivate_ ? shelf.get() : load<Parked>(shelfKey);
    change(list);
    // Goes before the publishing step, which moves the list away.
    save(list, shelfKey);
    shelf.set(std::move(list));
}

void BrowserStore::park(BrowserTab& tab) {
    if (!tab.url.get())
        return;
    // Address and title are copied while the tab is still open; close() comes last.
    Parked entry{Uuid::random(), *tab.url.get(), tab.title()};
    changeStoredShelf([&](std::vector<Parked>& list) { list.insert(list.begin(), std::move(entry)); });
    close(tab);
}

void BrowserStore::unpark(const Parked& entry) {
    // Copied first because `entry` may be an element of the shelf itself, whose vector is replaced
    // below.
    const Url url = entry.url;
    const Uuid id = entry.id;
    changeStoredShelf([&](std::vector<Parked>& list) {
        std::erase_if(list, [&](const Parked& parked) { return parked.id == id; });
    });
    newTab(url, true);
}

void BrowserStore::toggleReader(std::function<void()> settled) {
    // Refers to the parameter, so it serves only the early returns, before `settled` is moved into
    // the callback.
    const auto done = [&settled] {
        if (settled)
            settled();
    };
    const TabPtr tab = active();
    if (!tab || !tab->url.get())
        return done();
    if (reader.get() && reader.get()->tab == tab->id()) {
        reader.set(std::nullopt);
        return done();
    }
    // The article may arrive after the window's store has gone; the weak reference then yields
    // null and the callback stops.
    const Weak<BrowserStore> life = life_.weak();
    const Uuid id = tab->id();
    ReaderArticle::extract(*tab, [life, id, settled = std::move(settled)](std::optional<ReaderArticle> article) {
        auto* store = life.get();
        if (!store)
            return;
        if (!article)
            beep();
        else
            store->reader.set(Reader{id, std::move(*article)});
        if (settled)
            settled();
    });
}

std::optional<ReaderArticle> BrowserStore::readerArticle(const BrowserTab& tab) const {
    const auto& current = reader.get();
    // Once the tab moves to another address the article no longer matches and none is returned,
    // even though the reader field is still set.
    if (!current || current->tab != tab.id() || !tab.url.get() || current->article.url != *tab.url.get())
        return std::nullopt;
    return current->article;
}

}  // namespace orvo
