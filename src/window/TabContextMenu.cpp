/*
 * Turns the state of a tab and its store into a menu and carries out the chosen command. At each
 * opening, the callback set in attach() has items() build a plain list, from which come both the
 * actions and, through model(), the menu that names them. A chosen action locks the tab again and
 * goes to perform(), which checks it against the store before acting. actionName() ties the two
 * sides together: an entry works only if its name matches an added action.
 */
#include "window/TabContextMenu.h"

#include <algorithm>

#include "core/BrowserTab.h"
#include "kit/ContextPopover.h"

namespace orvo {
namespace {

using Item = TabContextMenu::Item;
using Command = TabContextMenu::Command;

Item action(std::string title, Command command, bool enabled = true) {
    Item item;
    item.title = std::move(title);
    item.command = command;
    item.enabled = enabled;
    return item;
}

Item separator() {
    Item item;
    item.kind = Item::Kind::separator;
    return item;
}

// Compares addresses, not ids, so only the very object the store holds counts.
bool holds(const BrowserStore& store, const BrowserTab& tab) {
    const auto& tabs = store.tabs.get();
    return std::any_of(tabs.begin(), tabs.end(), [&](const auto& t) { return t.get() == &tab; });
}

// A menu label reads "_" as the mark of a mnemonic; a group's name is shown
// as it was typed.
std::string literal(const std::string& title) {
    // A group named "my_work" becomes "my__work", which the menu shows with a single underscore.
    std::string out;
    for (char c : title) {
        out += c;
        if (c == '_')
            out += '_';
    }
    return out;
}

}  // namespace

std::vector<Item> TabContextMenu::items(const BrowserStore& store, const BrowserTab& tab) {
    // The selected tab cannot be paired with itself, so this disables the side-by-side item.
    const bool selected = store.activeID.get() == tab.id();
    const bool newTab = tab.isNewTab();
    const auto& groups = store.groups.get();

    std::vector<Item> list;
    list.push_back(action("Open Side by Side", Command::openSideBySide, !selected && !newTab));
    list.push_back(separator());
    list.push_back(action("Add to New Group", Command::addToNewGroup));
    if (!groups.empty()) {
        Item move;
        move.kind = Item::Kind::submenu;
        move.title = "Move to Group";
        for (const auto& group : groups) {
            // The tab's own group is left out, as moving there would change nothing. A tab in no
            // group has an empty groupID, which equals no id, so every group is listed.
            if (tab.groupID.get() == group.id)
                continue;
            Item entry = action(group.name, Command::moveToGroup);
            entry.group = group.id;
            move.entries.push_back(std::move(entry));
        }
        list.push_back(std::move(move));
    }
    if (tab.groupID.get())
        list.push_back(action("Remove from Group", Command::removeFromGroup));
    list.push_back(separator());
    list.push_back(action(tab.isPinned.get() ? "Unpin Tab" : "Pin Tab", Command::togglePin));
    list.push_back(action("Park on the Shelf", Command::park, !newTab));
    list.push_back(action("Duplicate Tab", Command::duplicate, !newTab));
    list.push_back(separator());
    list.push_back(action("Close Tab", Command::close));
    return list;
}

void TabContextMenu::perform(BrowserStore& store,
                             BrowserTab& tab,
                             Command command,
                             std::optional<Uuid> group) {
    // The menu may have stayed open while the tab closed elsewhere; acting
    // on a tab the window no longer holds would bring it back half-way.
    if (!holds(store, tab))
        return;
    switch (command) {
        case Command::openSideBySide:
            store.openSideBySide(tab);
            break;
        case Command::addToNewGroup:
            store.newGroup(tab);
            break;
        case Command::moveToGroup:
            // The group may have gone while the menu was open; the store
            // then leaves the tab where it is.
            if (group)
                store.moveToGroup(tab, *group);
            break;
        case Command::removeFromGroup:
            store.removeFromGroup(tab);
            break;
        case Command::togglePin:
            store.togglePin(tab);
            break;
        case Command::park:
            store.park(tab);
            break;
        case Command::duplicate:
            // Only the address is passed on to the new tab. A tab without one is not duplicated.
            if (const auto url = tab.url.get())
                store.newTab(*url, true);
            break;
        case Command::close:
            store.close(tab);
            break;
    }
}

std::string TabContextMenu::actionName(Command command) {
    switch (command) {
        case Command::openSideBySide:
            return "open-side-by-side";
        case Command::addToNewGroup:
            return "add-to-new-group";
        case Command::moveToGroup:
            return "move-to-group";
        case Command::removeFromGroup:
            return "remove-from-group";
        case Command::togglePin:
            return "toggle-pin";
        case Command::park:
            return "park";
        case Command::duplicate:
            return "duplicate";
        case Command::close:
            return "close";
    }
    // Reached only for a value outside the enum. With no default in the switch, a compiler can
    // warn when a new command is left out.
    return {};
}

Glib::RefPtr<Gio::Menu> TabContextMenu::model(const std::vector<Item>& items) {
    const std::string prefix = std::string(actionPrefix) + ".";
    auto menu = Gio::Menu::create();
    // A Gio menu has no separator item: GTK draws the divisions between sections. Items gather in
    // the current section, and a separator closes it and starts the next, so the three separators
    // from items() give four sections.
    auto section = Gio::Menu::create();
    for (const auto& item : items) {
        switch (item.kind) {
            case Item::Kind::separator:
                menu->append_section(section);
                section = Gio::Menu::create();
                break;
            case Item::Kind::submenu: {
                auto submenu = Gio::Menu::create();
                for (const auto& entry : item.entries) {
                    auto menuItem = Gio::MenuItem::create(literal(entry.title), "");
                    // The group's id travels as the action's string target, so one action serves
                    // all the groups. Each entry must carry a group, as items() sets it, because
                    // it is dereferenced here.
                    menuItem->set_action_and_target(
                        prefix + actionName(entry.command),
                        Glib::Variant<Glib::ustring>::create(entry.group->string()));
                    submenu->append_item(menuItem);
                }
                section->append_submenu(item.title, submenu);
                break;
            }
            case Item::Kind::action:
                // Whether the item is enabled is not written to the model; GTK greys out an entry
                // whose action is disabled, and attach() sets that on the action.
                section->append(item.title, prefix + actionName(item.command));
                break;
        }
    }
    // No separator follows the last items, so their section is still to be added.
    menu->append_section(section);
    return menu;
}

void TabContextMenu::attach(Gtk::Widget& target, BrowserStore& store, std::weak_ptr<BrowserTab> tab) {
    BrowserStore* owner = &store;
    ContextPopover::attach(target, actionPrefix, [owner, tab](ContextPopover::Actions& actions) {
        const auto shown = tab.lock();
        // A tab that has gone gives an empty model.
        if (!shown)
            return Glib::RefPtr<Gio::MenuModel>();
        const auto list = items(*owner, *shown);
        // Each opening gets its own actions, enabled as its items say.
        const auto addAction = [&](const Item& item) {
            // The action holds the tab weakly and locks it anew when chosen, so an open menu does
            // not keep a closed tab alive.
            actions.add(actionName(item.command), item.enabled, [owner, tab, command = item.command] {
                if (auto target = tab.lock())
                    perform(*owner, *target, command);
            });
        };
        for (const auto& item : list) {
            if (item.kind == Item::Kind::action)
                addAction(item);
            // The submenu has no action of its own. Its entries share this one, which turns the
            // target text back into an id and does nothing if that fails.
            if (item.kind == Item::Kind::submenu)
                actions.addWithText(actionName(Command::moveToGroup), [owner, tab](const std::string& id) {
                    auto target = tab.lock();
                    auto group = Uuid::parse(id);
                    if (target && group)
                        perform(*owner, *target, Command::moveToGroup, *group);
                });
        }
        return Glib::RefPtr<Gio::MenuModel>(model(list));
    });
}

}  // namespace orvo
