/*
 * Shows one tab as a tile holding a site badge, and selects that tab in the store when the tile is
 * clicked or activated. The tab is held weakly, so the handlers and update lock it first and do
 * nothing once it is gone. The tab's changed signal drives update, which refreshes title, host and
 * icon, while the selected look comes from outside through setActive.
 */
#include "window/BrowserPinnedTile.h"

#include <gtkmm/gestureclick.h>
#include <gtkmm/popover.h>

#include "window/BrowserTabRow.h"
#include "window/TabContextMenu.h"
#include "window/TabViewsStyle.h"
#include "kit/AccessibleName.h"
#include "kit/AccessibleState.h"

namespace orvo {

BrowserPinnedTile::BrowserPinnedTile(BrowserStore& store, const BrowserStore::TabPtr& tab, bool active)
    : store_(store),
      tab_(tab),
      active_(active),
      badge_(tab->displayHost(), tab->favicon.get(), badgeSize, tab->faviconStore()) {
    TabViewsStyle::install();
    add_css_class("pinned-tile");
    if (active_)
        add_css_class("active");
    set_hexpand(true);
    // Clips the badge at the tile's edge when the cell is narrower than the badge.
    set_overflow(Gtk::Overflow::HIDDEN);
    badge_.set_parent(*this);

    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    click->signal_released().connect([this](int, double, double) {
        if (auto shown = tab_.lock())
            store_.select(*shown);
    });
    add_controller(click);

    // A tab to the keyboard and to assistive technologies, as a row is.
    BrowserTabRow::actAsButton(
        *this,
        [this] {
            if (auto shown = tab_.lock())
                store_.select(*shown);
        },
        GTK_ACCESSIBLE_ROLE_TAB);
    // The starting state is announced here because setActive returns early when the value it gets
    // is the one already held.
    AccessibleState::setSelected(*this, active_);

    TabContextMenu::attach(*this, store_, tab);

    // The slot from mem_fun tracks the tile, so the connection ends with the tile even if the tab
    // lives on.
    tab->changed.connect(sigc::mem_fun(*this, &BrowserPinnedTile::update));
    // Hidden while it takes its first tooltip: see BrowserTabRow.
    set_visible(false);
    update();
    set_visible(true);
}

BrowserPinnedTile::~BrowserPinnedTile() {
    // The badge, and the context menu when the tile goes while it is open.
    while (Gtk::Widget* child = get_first_child())
        child->unparent();
}

void BrowserPinnedTile::setActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    if (active_)
        add_css_class("active");
    else
        remove_css_class("active");
    AccessibleState::setSelected(*this, active_);
}

void BrowserPinnedTile::update() {
    auto shown = tab_.lock();
    if (!shown)
        return;
    const std::string title = shown->title();
    // The tooltip doubles as the record of the last title, so a change that leaves the title alone
    // touches neither the tooltip nor the accessible name.
    if (get_tooltip_text().raw() != title) {
        set_tooltip_text(title);
        AccessibleName::set(*this, title);
    }
    // Host and icon are passed on at every change; setIcon itself ignores an icon it already has.
    badge_.setHost(shown->displayHost());
    badge_.setIcon(shown->favicon.get());
}

Gtk::SizeRequestMode BrowserPinnedTile::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void BrowserPinnedTile::measure_vfunc(Gtk::Orientation orientation,
                                      int,
                                      int& minimum,
                                      int& natural,
                                      int& minimumBaseline,
                                      int& naturalBaseline) const {
    // A grid cell may be narrower than the badge; the tile's height comes
    // from its style.
    minimum = orientation == Gtk::Orientation::HORIZONTAL ? minimumWidth : badgeSize;
    // Across, the tile asks for 10 at least and 18 by preference; down, it asks for 18 both ways.
    natural = badgeSize;
    minimumBaseline = naturalBaseline = -1;
}

void BrowserPinnedTile::size_allocate_vfunc(int width, int height, int baseline) {
    // Centres the badge at its fixed size: a tile of 50 by 40 puts it at (16, 11). In a tile 10
    // wide the offset is (10 - 18) / 2 = -4, so equal strips are cut off on both sides.
    badge_.size_allocate(
        Gtk::Allocation((width - badgeSize) / 2, (height - badgeSize) / 2, badgeSize, badgeSize), baseline);
}

}  // namespace orvo
