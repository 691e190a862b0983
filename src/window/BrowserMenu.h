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
#include "kit/WindowState.h"

namespace orvo {

// The top bar's "More" menu: the window's commands that have no button of
// their own (new tab and private window, reopening, side by side, reader,
// find, the library, page zoom, the page's link), then the application's
// own menu. Its items are made afresh whenever the store publishes; its
// actions live in the group "more" on the button.
class BrowserMenu : public Gtk::MenuButton {
  public:
    static constexpr int side = 32;
    static constexpr double zoomStep = 0.1;

    BrowserMenu(BrowserStore& store, WindowState& state, std::function<void()> openPrivateWindow);
    ~BrowserMenu() override;

    // The application's menu, shown as the submenu "Orvo" at the end; none
    // leaves the submenu out.
    void setApplicationMenu(Glib::RefPtr<Gio::MenuModel> menu);

    // The items as the menu shows them: titles in order, "-" between groups,
    // a submenu as its title followed by ">".
    std::vector<std::string> describeItems() const;
    // The detailed action name of the item with this title; empty without one.
    std::string actionFor(const std::string& title) const;

    // The page zoom after one Zoom In (+1) or Zoom Out (-1) from `zoom`,
    // kept within the zoom bounds of the window's keys.
    static double zoomed(double zoom, int direction);

  private:
    void buildActions();
    void follow();
    void rebuild();
    void zoomActive(std::optional<int> direction);
    void copyLink();
    void openInDefaultBrowser();

    BrowserStore& store_;
    WindowState& state_;
    std::function<void()> openPrivateWindow_;
    Glib::RefPtr<Gio::MenuModel> applicationMenu_;
    // The active tab's address when the items were made; the link items act
    // on it.
    std::optional<Url> link_;
    // The link items come and go with the active tab's address.
    sigc::connection activeAddress_;
    Gtk::Image symbol_;
    Glib::RefPtr<Gio::Menu> menu_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
};

}  // namespace orvo
