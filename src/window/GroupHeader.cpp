#include "window/GroupHeader.h"

#include <algorithm>
#include <chrono>

#include <giomm/menu.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/settings.h>

#include "core/Desk.h"
#include "kit/ElidedLabel.h"
#include "platform/SymbolIcons.h"
#include "kit/ContextPopover.h"
#include "kit/DeskStyle.h"
#include "window/BrowserTabRow.h"
#include "kit/AccessibleName.h"
#include "kit/AccessibleState.h"

namespace orvo {
namespace {

std::string sheet() {
    // The kit's colour names need its sheet installed; the header names its
    // colour itself so it looks right on its own.
    return ".group-header { padding: 0 10px; min-height: 28px; color: " + Desk::muted.hex() + "; }\n" + R"(
.group-header.private { color: rgba(255, 255, 255, 0.6); }
.group-header .group-name { font-size: 12px; font-weight: 500; }
.group-header .group-count { font-family: monospace; font-size: 11px; font-weight: 600; }
.group-header entry.group-field > text { color: inherit; }
.group-header entry.group-field > text > selection { color: inherit; background-color: rgba(92, 178, 255, 0.35); }
.group-header entry.group-field {
  background: none; border: none; box-shadow: none; outline: none;
  min-height: 0; padding: 0; color: inherit;
  font-size: 12px; font-weight: 500;
}
)";
}

constexpr const char* menuPrefix = "group";

std::chrono::milliseconds doubleClickTime() {
    int ms = 400;
    if (auto settings = Gtk::Settings::get_default())
        ms = settings->property_gtk_double_click_time().get_value();
    return std::chrono::milliseconds(std::max(ms, 1));
}

void hideFromAccessibility(Gtk::Widget& widget) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

}  // namespace

GroupHeader::GroupHeader(BrowserStore& store, Uuid groupID, bool narrow)
    : Glib::ObjectBase("OrvoGroupHeader"),
      FocusableBox(Gtk::Orientation::HORIZONTAL, 0),
      store_(store),
      groupID_(groupID),
      narrow_(narrow),
      chevron_(SymbolIcons::iconName("chevron.down"), chevronSize) {
    // The header is one control to assistive technologies: a button named
    // after the group.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_BUTTON, nullptr);
    DeskStyle::addSheet("group-header", sheet());
    add_css_class("group-header");
    if (store_.isPrivate())
        add_css_class("private");
    // The top padding lies outside the area that takes clicks.
    set_margin_top(topPadding);
    set_hexpand(true);

    row_.set_hexpand(true);
    row_.set_valign(Gtk::Align::CENTER);
    append(row_);

    dot_.set_content_width(dotSize);
    dot_.set_content_height(dotSize);
    dot_.set_valign(Gtk::Align::CENTER);
    dot_.set_draw_func(sigc::mem_fun(*this, &GroupHeader::drawDot));
    hideFromAccessibility(dot_);
    row_.append(dot_);

    name_.add_css_class("group-name");
    elideStoredText(name_, 24);
    name_.set_xalign(0);
    hideFromAccessibility(name_);
    row_.append(name_);

    count_.add_css_class("group-count");
    hideFromAccessibility(count_);
    row_.append(count_);

    field_.add_css_class("group-field");
    field_.set_has_frame(false);
    field_.set_placeholder_text("Group name");
    AccessibleName::set(field_, "Group name");
    field_.set_hexpand(true);
    field_.signal_activate().connect(sigc::mem_fun(*this, &GroupHeader::commitRename));
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape)
                return false;
            cancelRename();
            return true;
        },
        false);
    field_.add_controller(keys);
    row_.append(field_);

    spacer_.set_hexpand(true);
    row_.append(spacer_);

    chevron_.set_valign(Gtk::Align::CENTER);
    hideFromAccessibility(chevron_);
    row_.append(chevron_);
    turn_ = std::make_unique<SpringValue>(chevron_, 0.0, [this](double angle) { chevron_.setAngle(angle); });

    // From the keyboard, Return and Space fold or unfold the group at once,
    // as a click does once no double click can follow. (While renaming, the
    // field takes those keys first.)
    BrowserTabRow::actAsButton(*this, [this] {
        if (editing_)
            return;
        const auto group = group_;
        store_.toggleCollapsed(group);
    });

    click_ = Gtk::GestureClick::create();
    click_->set_button(GDK_BUTTON_PRIMARY);
    click_->signal_pressed().connect([this](int count, double, double) { onPressed(count); });
    click_->signal_released().connect([this](int count, double, double) { onReleased(count); });
    add_controller(click_);

    buildMenu();
    store_.signalChanged().connect(sigc::mem_fun(*this, &GroupHeader::update));
    update();
    turn_->set(chevronAngle());
    showState();
}

GroupHeader::~GroupHeader() = default;

void GroupHeader::buildMenu() {
    ContextPopover::attach(*this, menuPrefix, [this](ContextPopover::Actions& actions) {
        // The actions run after the menu has closed and only while the
        // header lives; the store looks the group up by id.
        // The store gets a copy of the group: the column may remove this
        // header while the operation is still running.
        BrowserStore* store = &store_;
        actions.add("rename", true, [this] { startRenaming(); });
        actions.add("recolor", true, [this, store] {
            const auto group = group_;
            store->recolor(group);
        });
        actions.add("ungroup", true, [this, store] {
            const auto group = group_;
            store->ungroup(group);
        });
        actions.add("close", true, [this, store] {
            const auto group = group_;
            store->closeGroup(group);
        });
        auto menu = Gio::Menu::create();
        auto changes = Gio::Menu::create();
        changes->append("Rename…", "group.rename");
        changes->append("Change Colour", "group.recolor");
        changes->append("Ungroup", "group.ungroup");
        menu->append_section(changes);
        auto closing = Gio::Menu::create();
        closing->append("Close Group", "group.close");
        menu->append_section(closing);
        return Glib::RefPtr<Gio::MenuModel>(menu);
    });
}

void GroupHeader::setNarrow(bool narrow) {
    if (narrow == narrow_)
        return;
    narrow_ = narrow;
    showState();
    // A rename begun in the narrow column waits in the field once it shows.
    if (editing_ && !narrow_)
        field_.grab_focus();
}

std::string GroupHeader::accessibilityLabel(const std::string& name, std::size_t tabCount) {
    return name + " group, " + std::to_string(tabCount) + " tabs";
}

void GroupHeader::onPressed(int count) {
    // A second press within the double-click time makes this a double
    // click: the waiting single click is dropped.
    if (count >= 2)
        singleClick_.cancel();
}

void GroupHeader::onReleased(int count) {
    if (count == 1) {
        singleClick_ = Timer::after(doubleClickTime(), [this] {
            const auto group = group_;
            store_.toggleCollapsed(group);
        });
    } else if (count == 2) {
        singleClick_.cancel();
        startRenaming();
    }
}

void GroupHeader::startRenaming() {
    field_.set_text(group_.name);
    editing_ = true;
    showState();
    if (!narrow_)
        field_.grab_focus();
}

void GroupHeader::commitRename() {
    if (!editing_)
        return;
    // The header is done with before the store hears of the name: the
    // change may make the column remove it.
    const auto group = group_;
    const std::string name = field_.get_text().raw();
    editing_ = false;
    showState();
    store_.rename(group, name);
}

void GroupHeader::cancelRename() {
    if (!editing_)
        return;
    editing_ = false;
    showState();
}

void GroupHeader::update() {
    const auto& groups = store_.groups.get();
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&](const BrowserStore::TabGroup& g) { return g.id == groupID_; });
    if (found == groups.end()) {
        // The group has gone; so has any rename of it.
        if (editing_) {
            editing_ = false;
            showState();
        }
        return;
    }
    const bool turned = found->collapsed != group_.collapsed;
    const bool recoloured = found->color != group_.color;
    group_ = *found;
    // Counted without a list: every header follows every change of the store.
    tabCount_ = store_.countIn(group_);

    if (name_.get_text().raw() != group_.name)
        name_.set_text(group_.name);
    const std::string count = std::to_string(tabCount_);
    if (count_.get_text().raw() != count)
        count_.set_text(count);
    if (recoloured)
        dot_.queue_draw();
    if (turned)
        turn_->animate(chevronAngle(), Motion::snappy);
    const std::string label = accessibilityLabel(group_.name, tabCount_);
    AccessibleName::set(*this, label);
    AccessibleState::setExpanded(*this, !group_.collapsed);
}

void GroupHeader::showState() {
    const bool wide = !narrow_;
    name_.set_visible(wide && !editing_);
    count_.set_visible(wide && !editing_);
    field_.set_visible(wide && editing_);
    // The field takes the free width itself while it shows.
    spacer_.set_visible(wide && !editing_);
    chevron_.set_visible(wide);
    row_.set_halign(narrow_ ? Gtk::Align::CENTER : Gtk::Align::FILL);
    row_.set_hexpand(true);
}

void GroupHeader::drawDot(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) const {
    const auto& colours = BrowserStore::groupColors();
    // Every writer keeps the index within the palette; a stray one still
    // draws a palette colour rather than reading past it.
    const int count = static_cast<int>(colours.size());
    const Color c = colours[static_cast<std::size_t>(((group_.color % count) + count) % count)];
    const double radius = std::min(width, height) / 2.0;
    cr->arc(width / 2.0, height / 2.0, radius, 0, 2 * G_PI);
    cr->set_source_rgba(c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha);
    cr->fill();
}

double GroupHeader::chevronAngle() const {
    if (!group_.collapsed)
        return 0;
    // Collapsed, the chevron points to the trailing side.
    return get_direction() == Gtk::TextDirection::RTL ? 90 : -90;
}

}  // namespace orvo
