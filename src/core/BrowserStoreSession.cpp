#include "core/BrowserStore.h"

#include <algorithm>
#include <unordered_map>

#include "core/BookmarkStore.h"
#include "core/BrowserTab.h"
#include "core/Prefs.h"
#include "core/SitePermissions.h"
#include "core/TrackerBlocker.h"
#include "platform/Dates.h"
#include "platform/Defaults.h"
#include "platform/NotificationBus.h"

namespace orvo {
Records::Json BrowserStore::SavedTab::toJson() const {
    Records::Json json;
    json["url"] = url.absoluteString();
    json["pinned"] = pinned;
    if (group)
        json["group"] = group->string();
    return json;
}

std::optional<BrowserStore::SavedTab> BrowserStore::SavedTab::fromJson(const nlohmann::json& json) {
    auto url = Records::url(json, "url");
    auto pinned = Records::boolean(json, "pinned");
    if (!url || !pinned)
        return std::nullopt;
    // An optional field that is there must still read; a group that is no
    // UUID makes the record unreadable like any other bad field.
    std::optional<Uuid> group;
    if (json.contains("group") && !json.at("group").is_null()) {
        group = Records::uuid(json, "group");
        if (!group)
            return std::nullopt;
    }
    return SavedTab{std::move(*url), *pinned, group};
}

const std::string& BrowserStore::safariVersion() {
    static const std::string version = "26.0";
    return version;
}

BrowserStore::BrowserStore(bool isPrivate, Profile profile, ShownTabs shownTabs)
    : isPrivate_(isPrivate),
      holdingShownTabs_(shownTabs == ShownTabs::holdUntilReleased),
      profile_(std::move(profile)),
      defaults_(Defaults::standard()),
      bookmarks_(&BookmarkStore::store(profile_)),
      configuration_(WebViewConfiguration::make(isPrivate_,
                                                profile_.id,
                                                "Version/" + safariVersion() + " Safari/605.1.15")) {
    // The application's choices live as long as the process; the store only
    // borrows them.
    permissions_ = isPrivate_ ? std::make_shared<SitePermissions>(SitePermissions::shared())
                              : std::shared_ptr<SitePermissions>(std::shared_ptr<void>(), &SitePermissions::shared());
    for (auto* signal : {&tabs.signalChanged(), &activeID.signalChanged(), &split.signalChanged(),
                         &shelf.signalChanged(), &visits.signalChanged(), &closedTabs.signalChanged(),
                         &groups.signalChanged(), &reader.signalChanged(), &librarySection.signalChanged()})
        signal->connect([this] { changed_.emit(); });

    TrackerBlocker::installIfEnabled(configuration_.userContentManager());
    // Connected ahead of every view, so a view that shows the newly selected
    // tab finds its page loading already.
    activeID.signalChanged().connect([this] { loadShownTabs(); });
    split.signalChanged().connect([this] { loadShownTabs(); });

    // Connected before anything is saved, so the store's own write of a key
    // is seen too; write() remembers the bytes after the write is done.
    defaults_.signalChanged().connect(
        sigc::track_obj([this](const std::string& changedKey) { written_.erase(changedKey); }, *this));

    if (!isPrivate_)
        restore();
    if (tabs.get().empty())
        newTab(std::nullopt, true);

    const auto list = unpinned();
    activeID.set(list.empty() ? tabs.get().front()->id() : list.front()->id());

    if (!isPrivate_)
        observeNotifications();
}

BrowserStore::~BrowserStore() = default;

void BrowserStore::restore() {
    shelf.set(load<Parked>("browserShelf"));

    restoreVisits();

    if (Prefs::boolean("restoreTabs", true))
        groups.set(load<TabGroup>("browserGroups"));

    std::vector<SavedTab> session;
    if (Prefs::boolean("restoreTabs", true))
        session = load<SavedTab>("browserSession");

    // The restored tabs are wired like any new tab, each with its pin and
    // group before it joins the list, and the session is written once when
    // all are in: a write halfway would leave the stored session cut short
    // if the process ended during the restore. They start unloaded, titled
    // as history last saw their address; the one selected below loads.
    if (!session.empty()) {
        std::unordered_map<std::string, std::string> titles;
        for (const SavedTab& saved : session)
            titles.emplace(saved.url.absoluteString(), std::string());
        for (const Visit& visit : visits.get())
            if (auto it = titles.find(visit.url.absoluteString()); it != titles.end())
                it->second = visit.title;
        auto list = tabs.get();
        for (const SavedTab& saved : session) {
            auto tab = wire(std::make_shared<BrowserTab>(
                configuration_, BrowserTab::Unloaded{saved.url, titles[saved.url.absoluteString()]}));
            tab->isPinned.set(saved.pinned);
            const auto& known = groups.get();
            if (saved.group && std::any_of(known.begin(), known.end(),
                                           [&](const TabGroup& group) { return group.id == *saved.group; }))
                tab->groupID.set(saved.group);
            list.push_back(std::move(tab));
        }
        // A session written by this store is pinned-first already; one that
        // is not (edited by hand) is put in that order, which the views rely on.
        std::stable_sort(list.begin(), list.end(), [](const TabPtr& a, const TabPtr& b) {
            return a->isPinned.get() && !b->isPinned.get();
        });
        setTabs(std::move(list));
        saveSession();
    }

    auto kept = groups.get();
    std::erase_if(kept, [&](const TabGroup& group) {
        const auto& list = tabs.get();
        return std::none_of(list.begin(), list.end(),
                            [&](const TabPtr& tab) { return tab->groupID.get() == group.id; });
    });
    groups.update(std::move(kept));
}

void BrowserStore::observeNotifications() {
    // The store is trackable: the bus drops these slots when it goes.
    auto& bus = NotificationBus::shared();
    bus.observe(Prefs::clearHistory, sigc::track_obj([this] { clearHistory(std::nullopt); }, *this));
    bus.observe(historyImported, sigc::track_obj([this] { reloadVisits(); }, *this));
}

std::string BrowserStore::key(std::string_view base) const {
    return profile_.defaultsKey(base);
}

void BrowserStore::saveSession() {
    if (isPrivate_)
        return;
    std::vector<SavedTab> session;
    for (const auto& tab : tabs.get())
        if (auto address = tab->url.get() ? storedAddress(*tab->url.get()) : std::nullopt)
            session.push_back({std::move(*address), tab->isPinned.get(), tab->groupID.get()});
    save(session, "browserSession");
    save(groups.get(), "browserGroups");
}

void BrowserStore::write(const std::string& storeKey, Bytes bytes) {
    // Recording a visit saves the session, which has most often not changed:
    // an unchanged value is not written again.
    if (auto it = written_.find(storeKey); it != written_.end() && it->second == bytes)
        return;
    if (defaults_.setData(storeKey, bytes))
        written_[storeKey] = std::move(bytes);
}

}  // namespace orvo
