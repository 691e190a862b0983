#pragma once

#include <functional>
#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include "core/BrowserStore.h"
#include "core/BrowserTab.h"
#include "window/BrowserSiteBadge.h"
#include "window/FocusableBox.h"
#include "kit/LoadingRing.h"

namespace orvo {

// One row of the tab column's list, for an unpinned tab: the site badge with
// a loading ring, the title and, on the selected or hovered row, a close
// button. It redraws from its own tab's fields only; the column tells it
// whether it is selected and whether the column is narrow.
class BrowserTabRow : public FocusableBox {
  public:
    static constexpr int badgeSize = 16;

    BrowserTabRow(BrowserStore& store, const BrowserStore::TabPtr& tab, bool active, bool narrow);

    // Makes a widget one control to the keyboard and to assistive
    // technologies: Tab and the arrows reach it, Return and Space press it,
    // and a screen reader reads it in `role` and presses it by its action.
    static void actAsButton(Gtk::Widget& widget,
                            std::function<void()> press,
                            GtkAccessibleRole role = GTK_ACCESSIBLE_ROLE_BUTTON);

    void setActive(bool active);
    void setNarrow(bool narrow);

    bool active() const { return active_; }
    bool narrow() const { return narrow_; }
    bool hover() const { return hover_; }
    BrowserStore::TabPtr tab() const { return tab_.lock(); }

    BrowserSiteBadge& badge() { return badge_; }
    LoadingRing& ring() { return ring_; }
    Gtk::Label& titleLabel() { return title_; }
    Gtk::Button& closeButton() { return close_; }

  private:
    void update();
    void updateLook();
    void setHover(bool hover);
    void onClick(int presses, double x, double y);

    BrowserStore& store_;
    std::weak_ptr<BrowserTab> tab_;
    bool active_;
    bool narrow_;
    bool hover_ = false;

    Gtk::Overlay badgeStack_;
    BrowserSiteBadge badge_;
    LoadingRing ring_;
    Gtk::Label title_;
    Gtk::Button close_;
    Gtk::Image closeSymbol_;
};

}  // namespace orvo
