/*
 * Keeps a list of tabs, the selected tab and an optional side-by-side pair in step as tabs are
 * opened, closed, pinned and picked. The selection and the pair are held as ids and looked up in
 * the list when used, so an id whose tab is gone resolves to nothing. Changes to the list are made
 * on a copy that setTabs() publishes. Tabs report back through the hooks wire() puts on them,
 * which reach the store through a weak handle.
 */
#include "core/BrowserStore.h"

#include <algorithm>

#include "core/BrowserTab.h"

namespace orvo {

BrowserStore::TabPtr BrowserStore::find(const Uuid& id) const {
    for (const auto& tab : tabs.get())
        if (tab->id() == id)
            return tab;
    return nullptr;
}

void BrowserStore::setTabs(std::vector<TabPtr> list) {
    tabs.set(std::move(list));
}

BrowserStore::TabPtr BrowserStore::active() const {
    return activeID.get() ? find(*activeID.get()) : nullptr;
}

void BrowserStore::select(BrowserTab& tab) {
    activeID.set(tab.id());
    const auto& pair = split.get();
    // Selecting one of the pair only moves the selection within it; selecting a tab outside it
    // ends the side-by-side view.
    if (std::find(pair.begin(), pair.end(), tab.id()) == pair.end())
        split.update({});
}

void BrowserStore::select(const Uuid& id) {
    if (const TabPtr tab = find(id))
        select(*tab);
}

BrowserStore::TabPtr BrowserStore::makeTab(std::optional<Url> url) {
    return wire(std::make_shared<BrowserTab>(configuration_, std::move(url)));
}

// Tabs are shared and may outlive the store, so each hook holds a weak handle instead of this and
// does nothing once the store is gone.
BrowserStore::TabPtr BrowserStore::wire(TabPtr tab) {
    tab->sitePermissions = permissions_;
    const Weak<BrowserStore> life = life_.weak();
    tab->onVisit = [life](BrowserTab& visited) {
        if (auto* store = life.get())
            store->recordVisit(visited);
    };
    tab->onVisitTitled = [life](BrowserTab& titled) {
        if (auto* store = life.get())
            store->retitleVisit(titled);
    };
    tab->onOpenInNewTab = [life](const std::optional<Url>& link) {
        if (!link)
            return;
        // Passing false leaves the selection and the pair as they are, so the link opens behind
        // the current tab.
        if (auto* store = life.get())
            store->newTab(*link, false);
    };
    // The focus hook sits on the web view, so a tab without one gets it when the view is made. The
    // tab is looked up by id then, which gives the shared pointer watchFocus() needs without the
    // hook holding its own tab alive.
    if (tab->hasWebView())
        watchFocus(tab);
    else
        tab->onWebViewMade = [life](BrowserTab& made) {
            auto* store = life.get();
            if (!store)
                return;
            if (const TabPtr shown = store->find(made.id())) {
                store->watchFocus(shown);
                store->webViewMade_.emit(*shown);
            }
        };
    return tab;
}

void BrowserStore::watchFocus(const TabPtr& tab) {
    const Weak<BrowserStore> life = life_.weak();
    // Clicking into the other page of a side-by-side pair makes its tab the
    // selected one; focus anywhere else leaves the selection alone.
    const std::weak_ptr<BrowserTab> weakTab = tab;
    tab->webView().onFocus = [life, weakTab] {
        auto* store = life.get();
        auto focused = weakTab.lock();
        if (!store || !focused)
            return;
        BrowserStore& self = *store;
        const auto& pair = self.split.get();
        if (std::find(pair.begin(), pair.end(), focused->id()) != pair.end() &&
            self.activeID.get() != focused->id())
            self.activeID.set(focused->id());
    };
}

void BrowserStore::releaseShownTabs() {
    if (!holdingShownTabs_)
        return;
    // Cleared first, because loadShownTabs() returns at once while it is set.
    holdingShownTabs_ = false;
    loadShownTabs();
}

void BrowserStore::loadShownTabs() {
    if (holdingShownTabs_)
        return;
    if (const TabPtr selected = active())
        selected->loadIfUnloaded();
    // The selected tab may be in the pair as well and is then asked twice.
    if (const auto pair = splitTabs())
        for (const auto& tab : *pair)
            tab->loadIfUnloaded();
}

BrowserStore::TabPtr BrowserStore::newTab(std::optional<Url> url, bool select) {
    auto tab = makeTab(std::move(url));
    auto list = tabs.get();
    list.push_back(tab);
    setTabs(std::move(list));
    if (select) {
        // The tab is in the list by now, so observers of the selection can find it. The pair is
        // cleared because the new tab isn't part of it.
        activeID.set(tab->id());
        split.update({});
    }
    saveSession();
    return tab;
}

void BrowserStore::close(BrowserTab& tab) {
    // Held until the end, so the tab outlives its removal from the list.
    const TabPtr closing = find(tab.id());
    if (!closing)
        return;
    auto list = tabs.get();
    const auto index = static_cast<std::size_t>(std::find(list.begin(), list.end(), closing) - list.begin());

    const auto& pair = split.get();
    if (std::find(pair.begin(), pair.end(), closing->id()) != pair.end())
        split.set({});

    // A tab without a URL has nothing to reopen and isn't remembered. The newest entry goes to the
    // back, where reopenClosed() takes it, and the oldest are dropped from the front once the
    // limit is passed.
    if (closing->url.get()) {
        auto closed = closedTabs.get();
        closed.push_back({Uuid::random(), *closing->url.get(), closing->title(), Clock::now()});
        if (closed.size() > static_cast<std::size_t>(closedTabLimit))
            closed.erase(closed.begin(), closed.end() - closedTabLimit);
        closedTabs.set(std::move(closed));
    }
    closing->stop();
    pageVisits_.erase(closing->id());

    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    // The neighbour is selected while the closing tab is still listed, so
    // no observer sees a selection that names no tab in between.
    if (activeID.get() == closing->id()) {
        // The list here is the copy without the closing tab, so the old index names its right
        // neighbour. Closing B of A, B, C selects C at index 1; closing C, at index 2, falls back
        // to the last one left, B.
        if (list.empty())
            activeID.set(std::nullopt);
        else
            activeID.set(list[index < list.size() ? index : list.size() - 1]->id());
    }
    // Copied, not moved, as the list is still read on the next line. Closing the last tab opens an
    // empty, selected one in its place.
    setTabs(list);
    if (list.empty())
        newTab(std::nullopt, true);
    // A group whose last tab this was ends with it, or its header would stay
    // behind with no tabs.
    if (closing->groupID.get())
        changedGroups();
    else
        saveSession();
}

void BrowserStore::reopenClosed() {
    auto closed = closedTabs.get();
    if (closed.empty())
        return;
    const Url url = closed.back().url;
    closed.pop_back();
    closedTabs.set(std::move(closed));
    newTab(url, true);
}

void BrowserStore::selectTab(int number) {
    // Numbers count the pinned tabs first, then the others. 9 means the last tab however many
    // there are: with 12 tabs it gives index 11, while 8 gives index 7. With 5 tabs, 7 gives index
    // 6 and selects nothing.
    auto list = pinned();
    const auto rest = unpinned();
    list.insert(list.end(), rest.begin(), rest.end());
    if (list.empty())
        return;
    const long index = number == 9 ? static_cast<long>(list.size()) - 1 : number - 1;
    if (index < 0 || index >= static_cast<long>(list.size()))
        return;
    activeID.set(list[static_cast<std::size_t>(index)]->id());
}

std::optional<std::array<BrowserStore::TabPtr, 2>> BrowserStore::splitTabs() const {
    const auto& pair = split.get();
    if (pair.size() != 2)
        return std::nullopt;
    auto first = find(pair[0]);
    auto second = find(pair[1]);
    if (!first || !second)
        return std::nullopt;
    return std::array<TabPtr, 2>{first, second};
}

void BrowserStore::toggleSideBySide() {
    if (!split.get().empty()) {
        split.set({});
        return;
    }
    const TabPtr current = active();
    if (!current)
        return;
    const auto& list = tabs.get();
    // Searched from the end, so the partner is the last listed tab that has a URL and isn't the
    // selected one; without one the pair stays empty.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if ((*it)->id() != current->id() && (*it)->url.get()) {
            split.set({current->id(), (*it)->id()});
            return;
        }
    }
}

void BrowserStore::openSideBySide(BrowserTab& tab) {
    const TabPtr selected = active();
    if (!selected || selected->id() == tab.id() || tab.isNewTab())
        return;
    // The pair is set before the selection moves, so the tab is already part of it when observers
    // see it selected.
    split.set({selected->id(), tab.id()});
    activeID.set(tab.id());
}

std::vector<BrowserStore::TabPtr> BrowserStore::pinned() const {
    std::vector<TabPtr> list;
    for (const auto& tab : tabs.get())
        if (tab->isPinned.get())
            list.push_back(tab);
    return list;
}

std::vector<BrowserStore::TabPtr> BrowserStore::unpinned() const {
    std::vector<TabPtr> list;
    for (const auto& tab : tabs.get())
        if (!tab->isPinned.get())
            list.push_back(tab);
    return list;
}

void BrowserStore::togglePin(BrowserTab& tab) {
    tab.isPinned.set(!tab.isPinned.get());
    auto list = tabs.get();
    // Stable, so tabs keep their order within the pinned and the unpinned group. With A, B, C and
    // B pinned, pinning C gives B, C, A; unpinning B after that gives C, B, A.
    std::stable_sort(list.begin(), list.end(), [](const TabPtr& a, const TabPtr& b) {
        return a->isPinned.get() && !b->isPinned.get();
    });
    setTabs(std::move(list));
    changed_.emit();
    saveSession();
}

}  // namespace orvo
