/*
 * Builds the window's top bar as one horizontal row and answers where its free middle lies. The
 * constructor appends the items from left to right, and that order matters later: freeSpan() and
 * sides() walk the row's children and take the gap as the divider between the two groups.
 * Visibility is kept up by signals, from the store for the navigation buttons and from each placed
 * view for its place. Hidden items stay in the row, so showing one again keeps its position.
 */
#include "window/BrowserTopBar.h"

#include <algorithm>

#include "core/Desk.h"
#include "window/BrowserPrivateBadge.h"
#include "kit/DeskStyle.h"
#include "updater/UpdatePill.h"
#include "updater/Updater.h"

namespace orvo {

namespace {

std::string sheet() {
    return ".browser-top-bar { color: " + Desk::ink.hex() +
           "; }\n"
           ".browser-top-bar.private { color: #FFFFFF; }\n"
           // The bar's own spacing stands between the controls and its items.
           ".browser-top-bar windowcontrols { margin: 0; }\n"
           ".browser-top-bar windowcontrols button { color: inherit; }\n"
           // The menus keep their dark text on the theme's light ground, also
           // under the white foreground of a private window's bar.
           ".browser-top-bar popover.background > contents { color: " +
           Desk::ink.hex() + "; }\n";
}

// Window controls take no room while the decoration layout puts none on
// their side.
void hideWhileEmpty(Gtk::WindowControls& controls) {
    auto update = [&controls] { controls.set_visible(!controls.get_empty()); };
    controls.property_empty().signal_changed().connect(update);
    // The signal reports changes only, so the first state is applied by hand.
    update();
}

}  // namespace

BrowserTopBar::BrowserTopBar(BrowserStore& store, WindowState& state, std::function<void()> openPrivateWindow)
    : store_(store),
      nav_(store),
      shelf_(store),
      assistant_(state),
      more_(store, std::move(openPrivateWindow)) {
    DeskStyle::addSheet("browser-top-bar", sheet());
    add_css_class("browser-top-bar");
    if (store_.isPrivate())
        add_css_class("private");
    set_size_request(-1, height);
    set_vexpand(false);

    row_.set_margin_start(padding);
    row_.set_margin_end(padding);
    row_.set_valign(Gtk::Align::CENTER);
    set_child(row_);

    hideWhileEmpty(startControls_);
    row_.append(startControls_);
    row_.append(nav_);
    // Taking all the spare width, the gap pushes what follows it to the right end.
    gap_.set_hexpand(true);
    row_.append(gap_);
    if (store_.isPrivate()) {
        // Made in private windows only; elsewhere the pointer stays null, and callers of
        // privateBadge() must check it.
        badge_ = Gtk::make_managed<BrowserPrivateBadge>();
        row_.append(*badge_);
    }
    for (Gtk::Box* place : {&updatePlace_, &downloadsPlace_}) {
        place->set_valign(Gtk::Align::CENTER);
        // Hidden until fill() gives it a view, since an empty but visible box would still cost the
        // row its spacing.
        place->set_visible(false);
        row_.append(*place);
    }
    setUpdateView(*Gtk::make_managed<UpdatePill>(Updater::shared()));
    row_.append(shelf_);
    row_.append(assistant_);
    row_.append(more_);
    hideWhileEmpty(endControls_);
    row_.append(endControls_);

    store_.signalChanged().connect(sigc::mem_fun(*this, &BrowserTopBar::update));
    update();
}

void BrowserTopBar::fill(Gtk::Box& place, Gtk::Widget& view) {
    // A place holds one view at a time, so an earlier one is taken out first.
    while (Gtk::Widget* child = place.get_first_child())
        place.remove(*child);
    place.append(view);
    auto follow = [&place, &view] { place.set_visible(view.get_visible()); };
    view.property_visible().signal_changed().connect(follow);
    follow();
}

std::pair<double, double> BrowserTopBar::freeSpan(Gtk::Widget& relativeTo) {
    graphene_rect_t bounds;
    double left = 0;
    if (gtk_widget_compute_bounds(GTK_WIDGET(row_.gobj()), relativeTo.gobj(), &bounds))
        left = bounds.origin.x;
    // Stands when nothing visible follows the gap: a row at 12 that is 976 wide gives 988.
    double right = left + row_.get_width();
    bool beforeGap = true;
    for (Gtk::Widget* item = row_.get_first_child(); item; item = item->get_next_sibling()) {
        if (item == &gap_) {
            beforeGap = false;
            continue;
        }
        // A hidden item covers nothing, so it must not narrow the span.
        if (!item->get_visible() || !gtk_widget_compute_bounds(item->gobj(), relativeTo.gobj(), &bounds))
            continue;
        if (beforeGap) {
            left = std::max(left, static_cast<double>(bounds.origin.x + bounds.size.width));
        } else {
            // Children run from left to right, so the first visible one after the gap bounds the
            // span.
            right = bounds.origin.x;
            break;
        }
    }
    return {left, right};
}

// Hidden items are included, so callers check visibility themselves; the gap is in neither list.
std::pair<std::vector<Gtk::Widget*>, std::vector<Gtk::Widget*>> BrowserTopBar::sides() {
    std::pair<std::vector<Gtk::Widget*>, std::vector<Gtk::Widget*>> result;
    auto* side = &result.first;
    for (Gtk::Widget* item = row_.get_first_child(); item; item = item->get_next_sibling()) {
        if (item == &gap_)
            side = &result.second;
        else
            side->push_back(item);
    }
    return result;
}

void BrowserTopBar::update() {
    // Without an active tab there is nothing to navigate.
    nav_.set_visible(store_.active() != nullptr);
}

}  // namespace orvo
