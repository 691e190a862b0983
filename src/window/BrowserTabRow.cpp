#include "window/BrowserTabRow.h"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>

#include "platform/SymbolIcons.h"
#include "window/TabContextMenu.h"
#include "window/TabViewsStyle.h"
#include "kit/AccessibleName.h"
#include "kit/AccessibleState.h"

namespace orvo {

BrowserTabRow::BrowserTabRow(BrowserStore& store, const BrowserStore::TabPtr& tab, bool active, bool narrow)
    : Glib::ObjectBase("OrvoTabRow"),
      FocusableBox(Gtk::Orientation::HORIZONTAL, 10),
      store_(store),
      tab_(tab),
      active_(active),
      narrow_(narrow),
      badge_(tab->displayHost(), tab->favicon.get(), badgeSize, tab->faviconStore()) {
    TabViewsStyle::install();
    add_css_class("tab-row");
    set_hexpand(true);

    badge_.set_halign(Gtk::Align::CENTER);
    badge_.set_valign(Gtk::Align::CENTER);
    badgeStack_.set_child(badge_);
    ring_.set_halign(Gtk::Align::CENTER);
    ring_.set_valign(Gtk::Align::CENTER);
    badgeStack_.add_overlay(ring_);
    badgeStack_.set_measure_overlay(ring_, true);
    badgeStack_.set_valign(Gtk::Align::CENTER);
    append(badgeStack_);

    title_.set_ellipsize(Pango::EllipsizeMode::END);
    title_.set_single_line_mode(true);
    title_.set_xalign(0);
    title_.set_hexpand(true);
    append(title_);

    closeSymbol_.set_from_icon_name(SymbolIcons::iconName("xmark", TabViewsStyle::closeSymbolSize));
    close_.set_child(closeSymbol_);
    close_.add_css_class("column-plain");
    close_.add_css_class("tab-close");
    close_.set_valign(Gtk::Align::CENTER);
    close_.set_focus_on_click(false);
    close_.signal_clicked().connect([this] {
        if (auto shown = tab_.lock())
            store_.close(*shown);
    });
    append(close_);

    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    click->signal_released().connect(sigc::mem_fun(*this, &BrowserTabRow::onClick));
    add_controller(click);

    // From the keyboard the row is one button named after its tab.
    // A tab of the column's list: a screen reader reads the shown one as
    // selected.
    actAsButton(
        *this,
        [this] {
            if (auto shown = tab_.lock())
                store_.select(*shown);
        },
        GTK_ACCESSIBLE_ROLE_TAB);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    add_controller(motion);

    TabContextMenu::attach(*this, store_, tab);

    tab->changed.connect(sigc::mem_fun(*this, &BrowserTabRow::update));
    // GTK asks the X server where the pointer is whenever a shown widget's
    // tooltip is set; a row in no window yet can't be under the pointer, so
    // it takes its first texts hidden.
    set_visible(false);
    update();
    set_visible(true);
    updateLook();
}

void BrowserTabRow::actAsButton(Gtk::Widget& widget, std::function<void()> press, GtkAccessibleRole role) {
    g_object_set(widget.gobj(), "accessible-role", role, nullptr);
    widget.set_focusable(true);
    // GTK offers a screen reader the actions of the groups put on the widget
    // itself: this one does what Return does.
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("activate", press);
    widget.insert_action_group("control", actions);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [press = std::move(press)](guint key, guint, Gdk::ModifierType modifiers) {
            const auto held = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK;
            if ((modifiers & held) != Gdk::ModifierType{} ||
                (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_space))
                return false;
            press();
            return true;
        },
        false);
    widget.add_controller(keys);
}

void BrowserTabRow::setActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    updateLook();
}

void BrowserTabRow::setNarrow(bool narrow) {
    if (narrow == narrow_)
        return;
    narrow_ = narrow;
    updateLook();
}

void BrowserTabRow::setHover(bool hover) {
    if (hover == hover_)
        return;
    hover_ = hover;
    updateLook();
}

void BrowserTabRow::onClick(int, double x, double y) {
    // The close button takes its own clicks; one that reaches the row from
    // it still must not select the tab it closes.
    if (Gtk::Widget* hit = pick(x, y); hit && (hit == &close_ || hit->is_ancestor(close_)))
        return;
    if (auto shown = tab_.lock())
        store_.select(*shown);
}

void BrowserTabRow::update() {
    auto shown = tab_.lock();
    if (!shown)
        return;
    const std::string title = shown->title();
    if (title_.get_text().raw() != title) {
        title_.set_text(title);
        set_tooltip_text(title);
        AccessibleName::set(*this, title);
        const std::string closeLabel = "Close " + title;
        AccessibleName::set(close_, closeLabel);
    }
    badge_.setHost(shown->displayHost());
    badge_.setIcon(shown->favicon.get());
    ring_.set_visible(shown->isLoading.get());
    ring_.setProgress(shown->progress.get());
}

void BrowserTabRow::updateLook() {
    AccessibleState::setSelected(*this, active_);
    if (active_)
        add_css_class("active");
    else
        remove_css_class("active");
    // A selected row has its own fill, whatever the pointer does.
    if (hover_ && !active_)
        add_css_class("hover");
    else
        remove_css_class("hover");
    if (narrow_)
        add_css_class("narrow");
    else
        remove_css_class("narrow");

    title_.set_visible(!narrow_);
    close_.set_visible(!narrow_ && (hover_ || active_));
    badgeStack_.set_hexpand(narrow_);
    badgeStack_.set_halign(narrow_ ? Gtk::Align::CENTER : Gtk::Align::START);
}

}  // namespace orvo
