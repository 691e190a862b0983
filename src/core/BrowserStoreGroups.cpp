/*
 * Keeps tab groups. Membership lives on the tab as a group id, while the group record holds only
 * its name, colour and folded state, so a group's tab list is worked out from the tabs on demand.
 * Operations that edit the records copy the published vector, change the copy and set it back.
 * Each change ends in changedGroups(), which drops groups no tab names, tells the views and has
 * the session saved.
 */
#include "core/BrowserStore.h"

#include <algorithm>

#include "core/BrowserTab.h"
#include "platform/Unicode.h"

namespace orvo {
namespace {

constexpr int groupColorCount = 6;
constexpr std::size_t groupNameLimit = 40;

// A pinned tab leaves its group's list while pinned.
bool listedIn(const BrowserTab& tab, const Uuid& group) {
    return !tab.isPinned.get() && tab.groupID.get() == group;
}

}  // namespace

Records::Json BrowserStore::TabGroup::toJson() const {
    Records::Json json;
    json["id"] = id.string();
    json["name"] = name;
    json["color"] = color;
    json["collapsed"] = collapsed;
    return json;
}

// A field that can't be read rejects the whole record. The colour alone is repaired: adding the
// count before the second remainder lifts negative values, so -1 becomes 5 and 7 becomes 1.
std::optional<BrowserStore::TabGroup> BrowserStore::TabGroup::fromJson(const nlohmann::json& json) {
    auto id = Records::uuid(json, "id");
    auto name = Records::string(json, "name");
    auto color = Records::integer(json, "color");
    auto collapsed = Records::boolean(json, "collapsed");
    if (!id || !name || !color || !collapsed)
        return std::nullopt;
    // No writer stores a colour outside 0 to 5, but the header indexes the
    // palette with it, so a stray value is brought into range.
    const int index = static_cast<int>(((*color % groupColorCount) + groupColorCount) % groupColorCount);
    return TabGroup{*id, std::move(*name), index, *collapsed};
}

const std::array<Color, 6>& BrowserStore::groupColors() {
    static const std::array<Color, 6> colors{{
        {108, 240, 194},
        {92, 178, 255},
        {165, 148, 255},
        {255, 181, 71},
        {255, 138, 216},
        {156, 211, 255},
    }};
    return colors;
}

std::vector<BrowserStore::TabPtr> BrowserStore::tabsIn(const TabGroup& group) const {
    std::vector<TabPtr> list;
    for (const auto& tab : tabs.get())
        if (listedIn(*tab, group.id))
            list.push_back(tab);
    return list;
}

// Uses the same test as tabsIn(), so the two agree about pinned tabs.
std::size_t BrowserStore::countIn(const TabGroup& group) const {
    const auto& list = tabs.get();
    return static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [&](const auto& tab) { return listedIn(*tab, group.id); }));
}

std::vector<BrowserStore::TabPtr> BrowserStore::ungrouped() const {
    std::vector<TabPtr> list;
    for (const auto& tab : tabs.get())
        if (!tab->isPinned.get() && !tab->groupID.get())
            list.push_back(tab);
    return list;
}

BrowserStore::TabGroup BrowserStore::newGroup(BrowserTab& tab) {
    auto list = groups.get();
    std::string name = tab.displayHost();
    if (name.empty())
        name = "Group " + std::to_string(list.size() + 1);
    // The colour follows the number of groups already there: the first group gets 0, the sixth 5,
    // the seventh 0 again.
    TabGroup group{Uuid::random(), std::move(name), static_cast<int>(list.size() % groupColorCount), false};
    list.push_back(group);
    groups.set(std::move(list));
    // Must come before changedGroups(), which would otherwise find no tab naming the new group and
    // drop it. A group this tab leaves empty ends in that same call.
    tab.groupID.set(group.id);
    // While pinned, the tab would be missing from its own group's list.
    tab.isPinned.set(false);
    changedGroups();
    return group;
}

// The pin stays as it is, so a pinned tab takes the group's id but is listed there only once
// unpinned.
void BrowserStore::moveToGroup(BrowserTab& tab, const Uuid& group) {
    const auto& list = groups.get();
    const bool exists =
        std::any_of(list.begin(), list.end(), [&](const TabGroup& g) { return g.id == group; });
    // A tab pointing at a group that has gone would show neither in a group
    // nor among the ungrouped tabs.
    if (!exists || tab.groupID.get() == group)
        return;
    tab.groupID.set(group);
    changedGroups();
}

void BrowserStore::removeFromGroup(BrowserTab& tab) {
    if (!tab.groupID.get())
        return;
    tab.groupID.set(std::nullopt);
    changedGroups();
}

void BrowserStore::changedGroups() {
    auto list = groups.get();
    const auto& all = tabs.get();
    // Compares the group id alone rather than calling listedIn(), so a group whose only tab is
    // pinned survives until that tab is unpinned.
    const auto removed = std::erase_if(list, [&](const TabGroup& group) {
        return std::none_of(all.begin(), all.end(),
                            [&](const TabPtr& tab) { return tab->groupID.get() == group.id; });
    });
    if (removed > 0)
        groups.set(std::move(list));
    // A tab's membership is not a field of the store, so views that show it
    // hear of every change here.
    changed_.emit();
    saveSession();
}

void BrowserStore::rename(const TabGroup& group, std::string_view name) {
    auto list = groups.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const TabGroup& g) { return g.id == group.id; });
    if (it == list.end())
        return;
    // A name of nothing but spaces leaves the old one in place.
    const std::string trimmed = Unicode::trimmedOfSpaces(name);
    if (!trimmed.empty())
        it->name = Unicode::prefix(trimmed, groupNameLimit);
    groups.set(std::move(list));
    changedGroups();
}

void BrowserStore::recolor(const TabGroup& group) {
    auto list = groups.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const TabGroup& g) { return g.id == group.id; });
    if (it == list.end())
        return;
    // Steps on from the stored colour, as the caller's copy may be older; 5 wraps round to 0.
    it->color = (it->color + 1) % groupColorCount;
    groups.set(std::move(list));
    changedGroups();
}

void BrowserStore::toggleCollapsed(const TabGroup& group) {
    auto list = groups.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const TabGroup& g) { return g.id == group.id; });
    if (it == list.end())
        return;
    it->collapsed = !it->collapsed;
    groups.set(std::move(list));
    changedGroups();
}

void BrowserStore::ungroup(const TabGroup& group) {
    // Matches on the id alone, so the group's pinned tabs are released too.
    for (const auto& tab : tabs.get())
        if (tab->groupID.get() == group.id)
            tab->groupID.set(std::nullopt);
    auto list = groups.get();
    if (std::erase_if(list, [&](const TabGroup& g) { return g.id == group.id; }) > 0)
        groups.set(std::move(list));
    changedGroups();
}

void BrowserStore::closeGroup(const TabGroup& group) {
    // tabsIn() returns a list of its own that shares ownership of the tabs, so the loop stays
    // valid while the tabs field changes.
    for (const auto& tab : tabsIn(group))
        close(*tab);
    auto list = groups.get();
    if (std::erase_if(list, [&](const TabGroup& g) { return g.id == group.id; }) > 0)
        groups.set(std::move(list));
    changedGroups();
}

}  // namespace orvo
