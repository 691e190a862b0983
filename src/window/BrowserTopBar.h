#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/windowcontrols.h>
#include <gtkmm/windowhandle.h>

#include "core/BrowserStore.h"
#include "window/BrowserAssistantButton.h"
#include "window/BrowserMenu.h"
#include "window/BrowserNavButtons.h"
#include "window/BrowserShelfMenu.h"
#include "kit/SettledBox.h"
#include "kit/WindowState.h"

namespace orvo {

class BrowserPrivateBadge;

// The row across the top of a browser window, which is also the window's
// title bar: it moves the window when dragged, maximizes it on a double
// click and carries the window controls where the desktop's decoration
// layout puts them. Between them: the active tab's navigation buttons, a
// flexible gap, the private badge, the places of the update pill and the
// downloads button, the shelf menu, the assistant button and the more menu.
class BrowserTopBar : public Gtk::WindowHandle {
  public:
    static constexpr int height = 52;
    static constexpr int spacing = 4;
    static constexpr int padding = 12;

    BrowserTopBar(BrowserStore& store, WindowState& state, std::function<void()> openPrivateWindow);

    // The places of the update pill and the downloads button, filled by
    // the views that own them. A place takes room in the row, spacing
    // included, only while the view in it is visible: those views hide
    // themselves while they have nothing to show.
    Gtk::Box& updatePlace() { return updatePlace_; }
    Gtk::Box& downloadsPlace() { return downloadsPlace_; }
    void setUpdateView(Gtk::Widget& view) { fill(updatePlace_, view); }
    void setDownloadsView(Gtk::Widget& view) { fill(downloadsPlace_, view); }

    void setApplicationMenu(Glib::RefPtr<Gio::MenuModel> menu) { more_.setApplicationMenu(std::move(menu)); }

    BrowserNavButtons& navButtons() { return nav_; }
    BrowserPrivateBadge* privateBadge() { return badge_; }
    BrowserShelfMenu& shelfMenu() { return shelf_; }
    BrowserAssistantButton& assistantButton() { return assistant_; }
    BrowserMenu& moreMenu() { return more_; }
    Gtk::Box& row() { return row_; }

    // The free stretch of the bar between its two groups of controls, as
    // (left, right) in the coordinates of `relativeTo`: from the right edge
    // of the last control before the flexible gap to the left edge of the
    // first one after it. Read it once the bar is allocated.
    std::pair<double, double> freeSpan(Gtk::Widget& relativeTo);

    // The bar's items before its flexible gap and after it, each in order
    // from left to right: the notch, which hangs over the gap, comes
    // between the two for the keys, however it is laid out.
    std::pair<std::vector<Gtk::Widget*>, std::vector<Gtk::Widget*>> sides();

  private:
    void update();
    static void fill(Gtk::Box& place, Gtk::Widget& view);

    BrowserStore& store_;
    SettledBox row_{Gtk::Orientation::HORIZONTAL, spacing};
    Gtk::WindowControls startControls_{Gtk::PackType::START};
    BrowserNavButtons nav_;
    Gtk::Box gap_;
    BrowserPrivateBadge* badge_ = nullptr;
    Gtk::Box updatePlace_;
    Gtk::Box downloadsPlace_;
    BrowserShelfMenu shelf_;
    BrowserAssistantButton assistant_;
    BrowserMenu more_;
    Gtk::WindowControls endControls_{Gtk::PackType::END};
};

}  // namespace orvo
