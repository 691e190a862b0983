#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "core/BrowserTab.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "platform/Records.h"
#include "platform/VisitRows.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestServer.h"

namespace orvo::test {

using namespace std::chrono_literals;

// A window store over pages named by one word ("a" is the page "/a" with the
// title "Page a") from a local server, and the strip written as a short
// string: tabs in order, "+" for a new-tab page, "^" before a pinned tab and
// the selected tab in brackets: "^p [a] b +".
class StoreTest : public testing::Test {
  protected:
    StoreTest() : profile_{Uuid::random(), "Test", "person", 0} {
        window_.set_default_size(800, 600);
        window_.set_child(box_);
        window_.present();
    }
    ~StoreTest() override { window_.destroy(); }

    // Pages finish loading only when a test waits for them; a tab's address
    // is there as soon as its load starts.
    Url page(const std::string& name) { return *Url::parse(server_.servePage(name)); }

    // Every tab's web view is shown in the fixture's window, as the page
    // card would show it, from when the tab has one until the tab leaves
    // the store.
    std::unique_ptr<BrowserStore> makeStore(bool isPrivate = false,
                                            BrowserStore::ShownTabs shown = BrowserStore::ShownTabs::loadNow) {
        auto store = std::make_unique<BrowserStore>(isPrivate, profile_, shown);
        BrowserStore* raw = store.get();
        host(*raw);
        store->tabs.signalChanged().connect([this, raw] { host(*raw); });
        store->signalWebViewMade().connect([this, raw](BrowserTab&) { host(*raw); });
        return store;
    }

    void host(const BrowserStore& store) {
        for (auto it = hosted_.begin(); it != hosted_.end();) {
            const auto& tabs = store.tabs.get();
            auto tab = it->second.lock();
            const bool ofThisStore = it->first.second == &store;
            if (ofThisStore && (!tab || std::find(tabs.begin(), tabs.end(), tab) == tabs.end())) {
                box_.remove(*it->first.first);
                it = hosted_.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& tab : store.tabs.get()) {
            if (!tab->hasWebView())
                continue;  // restored unloaded: nothing to show until it loads
            auto& widget = tab->webView().widget();
            if (!widget.get_parent()) {
                widget.set_size_request(200, 150);
                box_.append(widget);
                hosted_[{&widget, &store}] = tab;
            }
        }
    }

    static std::string label(const BrowserTab& tab) {
        std::string text = tab.url.get() ? tab.url.get()->percentEncodedPath().substr(1) : "+";
        if (tab.isPinned.get())
            text = "^" + text;
        return text;
    }

    static std::string strip(const BrowserStore& store) {
        std::string out;
        for (const auto& tab : store.tabs.get()) {
            if (!out.empty())
                out += ' ';
            const bool selected = store.activeID.get() == tab->id();
            out += selected ? "[" + label(*tab) + "]" : label(*tab);
        }
        return out;
    }

    // "a|c" for the side-by-side pair, "" without one.
    static std::string pair(const BrowserStore& store) {
        auto tabs = store.splitTabs();
        return tabs ? label(*(*tabs)[0]) + "|" + label(*(*tabs)[1]) : "";
    }

    // Opens a page in a new tab and waits until the tab has its address.
    BrowserStore::TabPtr open(BrowserStore& store, const std::string& name, bool select = false) {
        auto tab = store.newTab(page(name), select);
        EXPECT_TRUE(runMainLoopUntil([&] { return tab->url.get().has_value(); }, test::patience)) << name;
        return tab;
    }

    // Replaces the store's tabs with the strip written as above.
    void build(BrowserStore& store, const std::string& layout) {
        const auto before = store.tabs.get();
        std::istringstream words(layout);
        std::string word;
        std::string selected;
        while (words >> word) {
            const bool isSelected = word.front() == '[';
            if (isSelected)
                word = word.substr(1, word.size() - 2);
            const bool pin = word.front() == '^';
            if (pin)
                word = word.substr(1);
            auto tab = word == "+" ? store.newTab(std::nullopt, false) : open(store, word);
            if (pin)
                store.togglePin(*tab);
            if (isSelected)
                store.select(*tab);
        }
        for (const auto& tab : before)
            store.close(*tab);
        store.closedTabs.set({});
        ASSERT_EQ(strip(store), layout);
    }

    // A store restored with the strip written as above, as a window opens on
    // its saved session: the tabs come unloaded and only the selected one
    // makes its web view and loads. For cases about the store's rules for
    // its strip, which need no page behind the other tabs (each page that
    // loads costs a web process). A session keeps no new-tab pages: they are
    // added at the end, and a layout with one before a page is built tab by
    // tab instead.
    std::unique_ptr<BrowserStore> arranged(const std::string& layout) {
        std::istringstream words(layout);
        std::string word, selected;
        std::vector<BrowserStore::SavedTab> session;
        int newTabs = 0;
        while (words >> word) {
            const bool isSelected = word.front() == '[';
            if (isSelected)
                word = word.substr(1, word.size() - 2);
            const bool pin = word.front() == '^';
            if (pin)
                word = word.substr(1);
            if (isSelected)
                selected = word;
            if (word == "+") {
                ++newTabs;
            } else if (newTabs > 0) {
                auto store = makeStore();
                build(*store, layout);
                return store;
            } else {
                session.push_back({page(word), pin, std::nullopt});
            }
        }
        Records::writeList(Defaults::standard(), key("browserSession"), session);
        auto store = makeStore(false, BrowserStore::ShownTabs::holdUntilReleased);
        for (int i = 0; i < newTabs; ++i)
            store->newTab(std::nullopt, false);
        if (!selected.empty())
            store->select(*tab(*store, selected));
        store->releaseShownTabs();
        EXPECT_EQ(strip(*store), layout);
        return store;
    }

    BrowserStore::TabPtr tab(const BrowserStore& store, const std::string& name) const {
        for (const auto& t : store.tabs.get())
            if (label(*t) == name || label(*t) == "^" + name)
                return t;
        ADD_FAILURE() << "no tab " << name;
        return nullptr;
    }

    // Waits until the tab's page has finished loading.
    static bool finished(const BrowserTab& tab) {
        return runMainLoopUntil(
            [&] { return tab.url.get() && !tab.isLoading.get() && tab.progress.get() >= 1.0; }, test::patience);
    }

    std::string key(const std::string& base) const { return profile_.defaultsKey(base); }
    std::string storedText(const std::string& base) const {
        auto data = Defaults::standard().dataValue(key(base));
        return data ? std::string(data->begin(), data->end()) : "(none)";
    }
    // The profile's visits as stored rows, oldest first.
    std::vector<BrowserStore::Visit> storedVisits() const {
        std::vector<BrowserStore::Visit> list;
        for (const auto& row : Defaults::standard().visitRows().rows(key("browserVisits")))
            list.push_back({row.id, *Url::parse(row.url), row.title,
                            BrowserStore::Clock::time_point(std::chrono::microseconds(row.date))});
        return list;
    }
    // Every stored visit's address and title, a line each.
    std::string storedVisitText() const {
        std::string text;
        for (const auto& row : Defaults::standard().visitRows().rows(key("browserVisits")))
            text += row.url + "\n" + row.title + "\n";
        return text;
    }
    void storeText(const std::string& base, const std::string& text) {
        Defaults::standard().setData(key(base), Bytes(text.begin(), text.end()));
    }

    Gtk::Window window_;
    Gtk::Box box_;
    std::map<std::pair<Gtk::Widget*, const BrowserStore*>, std::weak_ptr<BrowserTab>> hosted_;
    TestServer server_;
    Profile profile_;
};

}  // namespace orvo::test
