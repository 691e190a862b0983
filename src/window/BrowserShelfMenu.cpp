/*
 * Builds a menu button that counts the parked tabs and lists them in a popover, with an item to
 * park the active tab. Each store signal reaches follow, which updates the count at once but marks
 * the list stale through itemsChanged. The list is then rebuilt when the popover opens, at once if
 * it is already open, or when describeItems or item reads it. A click goes through chooseLater,
 * which closes the popover and runs the action from a timer, because the action can lead to a
 * rebuild that destroys the clicked button.
 */
#include "window/BrowserShelfMenu.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm/separator.h>

#include "core/BrowserTab.h"
#include "core/Desk.h"
#include "core/FaviconStore.h"
#include "kit/DeskStyle.h"
#include "kit/ElidedLabel.h"
#include "kit/KeyReturn.h"
#include "platform/GObjectRef.h"
#include "platform/SymbolIcons.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

// The first rules flatten the inner button that GTK puts inside a menu button, so only the title
// box is seen; the count takes its colour from Desk::blue.
std::string sheet() {
    return "menubutton.browser-shelf-menu > button { background: none; border: none; box-shadow: none; "
           "outline: none; text-shadow: none; color: inherit; padding: 0 8px; min-height: 32px; "
           "transition: none; }\n"
           "menubutton.browser-shelf-menu > button:hover { background: none; }\n"
           ".browser-shelf-word { font-size: 13px; }\n"
           ".browser-shelf-count { font-family: \"Doto\"; font-size: 14px; font-weight: 900; color: " +
           Desk::blue.hex() +
           "; }\n"
           ".browser-shelf-list { padding: 6px 0; min-width: 220px; }\n"
           "button.browser-shelf-item { padding: 4px 12px; border-radius: 6px; font-weight: normal; }\n"
           ".browser-shelf-nothing { padding: 4px 12px; opacity: 0.55; }\n";
}

}  // namespace

BrowserShelfMenu::BrowserShelfMenu(BrowserStore& store) : store_(store) {
    DeskStyle::addSheet("browser-shelf-menu", sheet());
    add_css_class("browser-shelf-menu");
    set_has_frame(false);
    set_always_show_arrow(false);
    set_valign(Gtk::Align::CENTER);
    set_tooltip_text("Park tabs in the notch; they use no memory until you open them");

    constexpr int arrowSize = 12;
    arrow_.set_from_icon_name(SymbolIcons::iconName("arrow.up", arrowSize));
    arrow_.set_pixel_size(arrowSize);
    title_.append(arrow_);
    word_.add_css_class("browser-shelf-word");
    title_.append(word_);
    count_.add_css_class("browser-shelf-count");
    title_.append(count_);
    title_.set_halign(Gtk::Align::CENTER);
    title_.set_valign(Gtk::Align::CENTER);
    set_child(title_);
    AccessibleName::set(*this, "Shelf");

    list_.add_css_class("browser-shelf-list");
    popover_.add_css_class("menu");
    popover_.set_has_arrow(false);
    popover_.set_child(list_);
    set_popover(popover_);
    KeyReturn::leaveKeysOnClick(*this);
    // Called on every opening: the items come up to date, icons that have
    // arrived since included.
    set_create_popup_func([this] { rebuild(); });

    // The signal reports later changes only, so follow is also called once directly to show the
    // count the store already has.
    store_.signalChanged().connect(sigc::mem_fun(*this, &BrowserShelfMenu::follow));
    follow();
}

void BrowserShelfMenu::follow() {
    // The store publishes on every change of any field, many times in one
    // tab operation: only the count is shown before the menu opens.
    active_.follow();
    updateCount();
    itemsChanged();
}

void BrowserShelfMenu::itemsChanged() {
    // The mark is set even when the popover is closed, so a burst of changes costs one rebuild at
    // the next opening or reading.
    stale_ = true;
    if (popover_.get_visible())
        rebuild();
}

void BrowserShelfMenu::updateCount() {
    const auto& shelf = store_.shelf.get();
    const bool empty = shelf.empty();
    // With nothing parked the label is hidden as well as emptied, so the box leaves no gap for it
    // after the word.
    count_.set_text(empty ? "" : std::to_string(shelf.size()));
    count_.set_visible(!empty);
}

void BrowserShelfMenu::buildIfStale() const {
    // The items are the menu's own view of the store; reading them brings
    // them up to date first.
    if (stale_)
        const_cast<BrowserShelfMenu*>(this)->rebuild();
}

// Returns null when there is no icon, when it has no area, or when a conversion fails; rebuild
// then adds the item without a picture.
Glib::RefPtr<Gdk::Texture> BrowserShelfMenu::squareIcon(const Glib::RefPtr<Gdk::Texture>& icon, int side) {
    if (!icon || icon->get_width() <= 0 || icon->get_height() <= 0)
        return {};
    // Both gdk-pixbuf calls return a new reference that the caller has to release, which is why
    // the results are adopted, and both can return null.
    const auto source = GRef<GdkPixbuf>::adopt(gdk_pixbuf_get_from_texture(icon->gobj()));
    if (!source)
        return {};
    // Stretched to the whole square, as the menu's icons are all one size.
    const auto scaled =
        GRef<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(source.get(), side, side, GDK_INTERP_BILINEAR));
    if (!scaled)
        return {};
    // Glib::wrap takes over the reference to the new texture. The texture holds on to the pixels
    // it needs, so both pixbufs can go when the function returns.
    return Glib::wrap(gdk_texture_new_for_pixbuf(scaled.get()));
}

void BrowserShelfMenu::rebuild() {
    // Cleared before the store is read, so that a change arriving during the build sets the mark
    // again and is not wiped out by a later reset.
    stale_ = false;
    const auto& shelf = store_.shelf.get();
    const bool empty = shelf.empty();

    // The items are managed widgets and die when removed, so button pointers handed out by item()
    // are valid only until the next rebuild.
    while (Gtk::Widget* child = list_.get_first_child())
        list_.remove(*child);

    auto active = store_.active();
    // Without an active tab, or on a new tab page, both the parking item and its separator are
    // left out.
    if (active && !active->isNewTab()) {
        // The button outlives this call, so it holds the tab weakly: a closed tab is not kept
        // alive by the menu, and clicking then does nothing.
        std::weak_ptr<BrowserTab> tab = active;
        addItem("Park This Tab on the Shelf", {}, [this, tab] {
            if (auto alive = tab.lock())
                store_.park(*alive);
        });
        list_.append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    }
    if (empty) {
        // This line is a bare label and not a button, which is how describeItems knows to put it
        // in parentheses and why item() never finds it.
        auto* nothing = Gtk::make_managed<Gtk::Label>("Nothing on the shelf yet");
        nothing->set_halign(Gtk::Align::START);
        nothing->add_css_class("browser-shelf-nothing");
        list_.append(*nothing);
    }
    for (const auto& entry : shelf) {
        // The menu asks the icon store once per build and does not wait: an
        // icon that arrives later shows the next time the items are made.
        Glib::RefPtr<Gdk::Texture> icon;
        // An address without a host, or with an empty one, gets no icon. The icon store is picked
        // by whether the window is private.
        if (auto host = entry.url.host(); host && !host->empty())
            icon = squareIcon(FaviconStore::forWindow(store_.isPrivate()).icon(*host), iconSize);
        // The handler keeps the id and looks the entry up when clicked, since a reference into the
        // shelf could be out of date by then. If the entry has gone, the click does nothing.
        const Uuid id = entry.id;
        addItem(entry.title, icon, [this, id] {
            const auto& list = store_.shelf.get();
            for (const auto& parked : list) {
                if (parked.id == id) {
                    // The copy stays valid even if unpark changes the list that parked refers
                    // into, and returning straight after keeps the loop from stepping through a
                    // changed list.
                    const BrowserStore::Parked chosen = parked;
                    store_.unpark(chosen);
                    return;
                }
            }
        });
    }
}

void BrowserShelfMenu::addItem(const std::string& text,
                               Glib::RefPtr<Gdk::Texture> icon,
                               std::function<void()> choose) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("flat");
    button->add_css_class("browser-shelf-item");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // Without an icon no image widget is added at all; describeItems and itemIcon rely on this to
    // tell whether an item shows one.
    if (icon) {
        auto* image = Gtk::make_managed<Gtk::Image>(icon);
        image->set_pixel_size(iconSize);
        image->set_size_request(iconSize, iconSize);
        row->append(*image);
    }
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_halign(Gtk::Align::START);
    elideStoredText(*label, 40);
    row->append(*label);
    button->set_child(*row);
    // The button's child is a box and not a plain label, so the name is given explicitly.
    AccessibleName::set(*button, text);
    // choose is passed by copy: the timer then owns its own action and does not depend on this
    // closure, which dies with the button in a rebuild.
    button->signal_clicked().connect([this, choose = std::move(choose)] { chooseLater(choose); });
    list_.append(*button);
}

void BrowserShelfMenu::chooseLater(std::function<void()> choose) {
    // Closing comes first, so a store change made by the action finds the popover hidden and only
    // marks the list stale, unless the menu has been opened again.
    popover_.popdown();
    choice_ = Timer::after(std::chrono::milliseconds(0), std::move(choose));
}

namespace {

// The label of an item button and, when shown, its image.
std::pair<Gtk::Label*, Gtk::Image*> partsOf(const Gtk::Button& button) {
    Gtk::Label* label = nullptr;
    Gtk::Image* image = nullptr;
    // Items are read, never changed, through these pointers.
    auto* row = const_cast<Gtk::Widget*>(button.get_child());
    // A button without a child skips the loop and gives two null pointers, which the callers check
    // for.
    for (auto* child = row ? row->get_first_child() : nullptr; child; child = child->get_next_sibling()) {
        if (auto* l = dynamic_cast<Gtk::Label*>(child))
            label = l;
        else if (auto* i = dynamic_cast<Gtk::Image*>(child))
            image = i;
    }
    return {label, image};
}

}  // namespace

// Reads the widgets themselves and not the store, so the result is what the menu holds. With an
// ordinary active tab and an empty shelf the lines are "Park This Tab on the Shelf", "-" and
// "(Nothing on the shelf yet)".
std::vector<std::string> BrowserShelfMenu::describeItems() const {
    buildIfStale();
    std::vector<std::string> lines;
    for (auto* child = list_.get_first_child(); child; child = child->get_next_sibling()) {
        if (dynamic_cast<const Gtk::Separator*>(child)) {
            lines.push_back("-");
        } else if (auto* button = dynamic_cast<const Gtk::Button*>(child)) {
            auto [label, image] = partsOf(*button);
            lines.push_back(std::string(image ? "[icon] " : "") + (label ? label->get_text().raw() : ""));
        } else if (auto* label = dynamic_cast<const Gtk::Label*>(child)) {
            lines.push_back("(" + label->get_text().raw() + ")");
        }
    }
    return lines;
}

// Texts need not be unique: when two parked tabs share a title, the first in shelf order is
// returned. The parking item can be found in the same way.
Gtk::Button* BrowserShelfMenu::item(const std::string& text) const {
    buildIfStale();
    for (auto* child = list_.get_first_child(); child; child = child->get_next_sibling()) {
        auto* button = dynamic_cast<Gtk::Button*>(const_cast<Gtk::Widget*>(child));
        if (!button)
            continue;
        auto [label, image] = partsOf(*button);
        if (label && label->get_text().raw() == text)
            return button;
    }
    return nullptr;
}

Glib::RefPtr<Gdk::Paintable> BrowserShelfMenu::itemIcon(const std::string& text) const {
    // item() refreshes a stale list before it searches, so the image read here belongs to the
    // current items.
    if (auto* button = item(text)) {
        if (auto* image = partsOf(*button).second)
            return image->get_paintable();
    }
    return {};
}

std::string BrowserShelfMenu::countText() const {
    return count_.get_visible() ? count_.get_text().raw() : std::string();
}

}  // namespace orvo
