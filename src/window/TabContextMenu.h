#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <giomm/menu.h>
#include <gtkmm/widget.h>

#include "core/BrowserStore.h"
#include "platform/Uuid.h"

namespace orvo {

class BrowserTab;

// The context menu of a tab, shared by its row and its pinned tile. Its items
// are worked out from the store and the tab each time the menu opens; they
// pair the tab side by side with the selected one, move it between groups,
// pin, park, duplicate and close it.
class TabContextMenu {
  public:
    enum class Command {
        openSideBySide,
        addToNewGroup,
        moveToGroup,
        removeFromGroup,
        togglePin,
        park,
        duplicate,
        close,
    };

    struct Item {
        enum class Kind { action, separator, submenu };

        Kind kind = Kind::action;
        std::string title;
        bool enabled = true;
        Command command = Command::close;
        // The group a "Move to Group" entry moves the tab into.
        std::optional<Uuid> group;
        // The entries of a submenu.
        std::vector<Item> entries;
    };

    // The items of the tab's menu, in order, as they show when it opens.
    static std::vector<Item> items(const BrowserStore& store, const BrowserTab& tab);

    // Does what the item with `command` (and, for a move, `group`) does. A
    // tab that is no longer one of the store's tabs is left alone, as is a
    // disabled item.
    static void perform(BrowserStore& store,
                        BrowserTab& tab,
                        Command command,
                        std::optional<Uuid> group = {});

    // Gives a tab row or pinned tile the tab's menu on a secondary click.
    // The menu holds the tab weakly and does nothing once it has gone; the
    // store must outlive the widget.
    static void attach(Gtk::Widget& target, BrowserStore& store, std::weak_ptr<BrowserTab> tab);

    // The prefix of the menu's actions ("tab.close", ...).
    static constexpr const char* actionPrefix = "tab";
    // The action name of a command, without the prefix.
    static std::string actionName(Command command);

    // The menu model of `items`, its entries naming the actions above.
    static Glib::RefPtr<Gio::Menu> model(const std::vector<Item>& items);
};

}  // namespace orvo
