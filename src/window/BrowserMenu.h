#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/image.h>
#include <gtkmm/menubutton.h>

#include "core/BrowserStore.h"
#include "platform/Url.h"
#include "window/ActiveAddressFollower.h"

namespace orvo {

// The top bar's "More" menu: the window's commands that have no button of
// their own (new tab and private window, reopening, side by side, reader,
// find, the library, page zoom, the page's link), then the application's
// own menu. Its items are made afresh whenever the store publishes. The
// window's commands run the browser view's own actions (group "browser", the
// ones its keys run), so the menu belongs inside a BrowserView; the few items
// of its own (a new tab that leaves the command bar closed, a private window,
// recently closed tabs and the link items) live in the group "more".
class BrowserMenu : public Gtk::MenuButton {
  public:
    static constexpr int side = 32;

    BrowserMenu(BrowserStore& store, std::function<void()> openPrivateWindow);

    // The application's menu, shown as the submenu "Orvo" at the end; none
    // leaves the submenu out.
    void setApplicationMenu(Glib::RefPtr<Gio::MenuModel> menu);

    // The items as the menu shows them: titles in order, "-" between groups,
    // a submenu as its title followed by ">".
    std::vector<std::string> describeItems() const;
    // The detailed action name of the item with this title; empty without one.
    std::string actionFor(const std::string& title) const;

  private:
    // What the items depend on: whether there is a link, not which, so an
    // address that changes (a page can change its own many times a frame)
    // keeps the items.
    struct Shown {
        bool link = false;
        bool sideBySide = false;
        bool reader = false;
        bool operator==(const Shown&) const = default;
    };

    void buildActions();
    void follow();
    Shown shown() const;
    // Makes the items again when what they show has changed.
    void refresh();
    void rebuild();
    void copyLink();
    void openInDefaultBrowser();

    BrowserStore& store_;
    std::function<void()> openPrivateWindow_;
    Glib::RefPtr<Gio::MenuModel> applicationMenu_;
    // The active tab's address as last seen; the link items act on it.
    std::optional<Url> link_;
    // The link items come and go with the active tab's address.
    ActiveAddressFollower active_{store_, [this] { refresh(); }};
    std::optional<Shown> shown_;  // none before the first build
    Gtk::Image symbol_;
    Glib::RefPtr<Gio::Menu> menu_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
};

}  // namespace orvo
