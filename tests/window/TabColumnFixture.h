#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "core/BrowserTab.h"
#include "platform/MainLoop.h"
#include "support/Limits.h"
#include "support/TestServer.h"
#include "support/WidgetRender.h"
#include "window/BrowserPinnedTile.h"
#include "window/BrowserTabColumn.h"
#include "window/BrowserTabRow.h"
#include "window/BrowserView.h"
#include "window/GroupHeader.h"

namespace orvo::test {

using namespace std::chrono_literals;

// A real browser window (its root view with the tab column in its place)
// over a store of a fresh profile, with pages named by one word ("a" is the
// page "/a" titled "Page a") from a loopback server.
class TabColumnTest : public testing::Test {
  protected:
    TabColumnTest() : profile_{Uuid::random(), "Test", "person", 0} {}
    ~TabColumnTest() override { closeWindow(); }

    void openWindow(bool isPrivate = false) {
        closeWindow();
        store_ = std::make_unique<BrowserStore>(isPrivate, profile_);
        window_ = std::make_unique<Gtk::Window>();
        view_ = Gtk::make_managed<BrowserView>(
            *store_, [] {}, [](const Profile&) {});
        window_->set_child(*view_);
        window_->set_default_size(1000, 700);
        window_->present();
        settle();
    }

    void closeWindow() {
        if (window_) {
            window_->destroy();
            window_.reset();
            view_ = nullptr;
        }
        store_.reset();
    }

    BrowserStore& store() { return *store_; }
    BrowserView& view() { return *view_; }
    BrowserTabColumn& column() { return view_->column(); }

    // Runs the loop until the window has laid out and painted what changed.
    void settle() {
        runMainLoopUntil([&] { return view_->get_mapped() && column().get_width() > 0; }, test::patience);
        waitForPaint(*view_);
    }

    Url page(const std::string& name) { return *Url::parse(server_.servePage(name)); }

    // Opens a page in a new background tab and waits until it has its address.
    BrowserStore::TabPtr open(const std::string& name) {
        auto tab = store_->newTab(page(name), false);
        EXPECT_TRUE(runMainLoopUntil([&] { return tab->url.get().has_value(); }, test::patience)) << name;
        return tab;
    }

    // Replaces the window's tabs with a layout written in words: "a" a tab
    // outside any group, "^a" a pinned tab, "Work:" starts the group Work
    // ("Work-:" a collapsed one) that takes the tabs up to "|", "+" a tab on
    // the new-tab page. The first tab is selected.
    void build(const std::string& layout) {
        const auto before = store_->tabs.get();
        std::istringstream words(layout);
        std::string word;
        std::optional<BrowserStore::TabGroup> group;
        bool collapse = false;
        BrowserStore::TabPtr first;
        auto finishGroup = [&] {
            if (group && collapse)
                store_->toggleCollapsed(*group);
            group.reset();
        };
        std::string pendingGroup;
        while (words >> word) {
            if (word == "|") {
                finishGroup();
                continue;
            }
            if (word.back() == ':') {
                finishGroup();
                pendingGroup = word.substr(0, word.size() - 1);
                collapse = pendingGroup.back() == '-';
                if (collapse)
                    pendingGroup.pop_back();
                continue;
            }
            const bool pin = word.front() == '^';
            if (pin)
                word = word.substr(1);
            auto tab = word == "+" ? store_->newTab(std::nullopt, false) : open(word);
            if (!first)
                first = tab;
            if (!pendingGroup.empty()) {
                group = store_->newGroup(*tab);
                store_->rename(*group, pendingGroup);
                pendingGroup.clear();
            } else if (group) {
                tab->groupID.set(group->id);
                store_->changedGroups();
            }
            if (pin)
                store_->togglePin(*tab);
        }
        finishGroup();
        for (const auto& tab : before)
            store_->close(*tab);
        if (first)
            store_->select(*first);
        settle();
    }

    static std::string name(const BrowserTab& tab) {
        return tab.url.get() ? tab.url.get()->percentEncodedPath().substr(1) : "+";
    }

    BrowserStore::TabPtr tab(const std::string& wanted) const {
        for (const auto& t : store_->tabs.get())
            if (name(*t) == wanted)
                return t;
        ADD_FAILURE() << "no tab " << wanted;
        return nullptr;
    }

    const BrowserStore::TabGroup* group(const std::string& wanted) const {
        for (const auto& g : store_->groups.get())
            if (g.name == wanted)
                return &g;
        ADD_FAILURE() << "no group " << wanted;
        return nullptr;
    }

    BrowserTabRow* row(const std::string& wanted) { return column().row(tab(wanted)->id()); }

    static bool shown(Gtk::Widget& widget) { return widget.get_visible() && widget.get_child_visible(); }

    // The column as it stands on screen, part by part from the top: "new"
    // for the new-tab button, "pinned[a b c d / e]" for the tiles row by row
    // as laid out, the captions, "{Work}" for a group header, a row by its
    // tab (">" when indented under its group), "switcher" for the profile
    // switcher's place and "toggle" for the narrow toggle.
    std::string outline() {
        auto& c = column();
        std::vector<std::string> parts;
        if (shown(c.newTabButton()))
            parts.push_back("new");
        if (shown(c.pinnedGrid())) {
            std::map<double, std::map<double, std::string>> rows;
            for (auto* t : c.pinnedGrid().tiles()) {
                graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
                EXPECT_TRUE(gtk_widget_compute_point(t->gobj(), c.pinnedGrid().gobj(), &origin, &at));
                rows[at.y][at.x] = name(*t->tab());
            }
            std::string grid;
            for (const auto& [y, cells] : rows) {
                if (!grid.empty())
                    grid += " / ";
                std::string line;
                for (const auto& [x, text] : cells)
                    line += (line.empty() ? "" : " ") + text;
                grid += line;
            }
            parts.push_back("pinned[" + grid + "]");
        }
        if (shown(c.todayCaption()))
            parts.push_back(c.todayCaption().get_text());
        for (auto* child = c.list().get_first_child(); child; child = child->get_next_sibling()) {
            if (!shown(*child))
                continue;
            if (auto* header = dynamic_cast<GroupHeader*>(child))
                parts.push_back("{" + header->group().name + "}");
            else if (child == &c.ungroupedCaption())
                parts.push_back(c.ungroupedCaption().get_text());
            else if (auto* r = dynamic_cast<BrowserTabRow*>(child))
                parts.push_back((r->get_margin_start() == 10 ? ">" : "") + name(*r->tab()));
            else
                parts.push_back("?");
        }
        if (auto* place = c.profileSwitcherPlace(); place && place->get_parent())
            parts.push_back("switcher");
        if (shown(c.narrowToggle()))
            parts.push_back("toggle");
        std::string out;
        for (const auto& part : parts)
            out += (out.empty() ? "" : " | ") + part;
        return out;
    }

    Profile profile_;
    TestServer server_;
    std::unique_ptr<BrowserStore> store_;
    std::unique_ptr<Gtk::Window> window_;
    BrowserView* view_ = nullptr;
};

}  // namespace orvo::test
