#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gdkmm/texture.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include "core/BrowserStore.h"
#include "platform/MainLoop.h"
#include "window/ActiveAddressFollower.h"

namespace orvo {

// The top bar's way to the shelf: its title counts the parked tabs, its
// first item parks the active tab and the others bring parked tabs back.
// The title follows the store at once; the items are made when the menu
// opens (or is read) after the store has published, and at once while it
// is open.
class BrowserShelfMenu : public Gtk::MenuButton {
  public:
    static constexpr int iconSize = 16;

    explicit BrowserShelfMenu(BrowserStore& store);

    // The items as shown, one line each: a choosable item by its text, with
    // "[icon] " in front while it shows an icon; "-" for a separator; a line
    // that cannot be chosen in parentheses.
    std::vector<std::string> describeItems() const;
    // The choosable item with this text; none when there is no such item.
    Gtk::Button* item(const std::string& text) const;
    // The icon shown by the item with this text; none without one.
    Glib::RefPtr<Gdk::Paintable> itemIcon(const std::string& text) const;
    // The number drawn in the title; empty while it is hidden.
    std::string countText() const;

    // An icon redrawn to fill a square of `side` points, whatever its shape.
    static Glib::RefPtr<Gdk::Texture> squareIcon(const Glib::RefPtr<Gdk::Texture>& icon, int side);

  private:
    void follow();
    // Marks the items out of date and makes them again while they show.
    void itemsChanged();
    void updateCount();
    void rebuild();
    // Makes the items when the store has published since they were made.
    void buildIfStale() const;
    void addItem(const std::string& text, Glib::RefPtr<Gdk::Texture> icon, std::function<void()> choose);
    // The choice runs once the menu has closed and the click has returned,
    // as it rebuilds the items (the clicked one included).
    void chooseLater(std::function<void()> choose);

    BrowserStore& store_;
    Gtk::Box title_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Image arrow_;
    Gtk::Label word_{"Shelf"};
    Gtk::Label count_;
    Gtk::Popover popover_;
    Gtk::Box list_{Gtk::Orientation::VERTICAL};
    Timer choice_;
    // Parking is offered while the active tab has an address.
    ActiveAddressFollower active_{store_, [this] { itemsChanged(); }};
    bool stale_ = true;
};

}  // namespace orvo
