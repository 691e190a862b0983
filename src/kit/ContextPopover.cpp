#include "kit/ContextPopover.h"

#include <algorithm>

#include <giomm/simpleaction.h>
#include <glibmm/main.h>
#include <gtkmm/root.h>
#include <gtkmm/shortcut.h>
#include <gtkmm/shortcutaction.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/shortcuttrigger.h>

#include "kit/PopoverDrop.h"

namespace orvo {
namespace {

std::string dataKey(const std::string& prefix) {
    return "orvo-context-popover-" + prefix;
}

}  // namespace

void ContextPopover::Actions::add(const std::string& name, bool enabled, std::function<void()> run) {
    auto action = Gio::SimpleAction::create(name);
    action->set_enabled(enabled);
    ContextPopover* owner = &owner_;
    action->signal_activate().connect(
        [owner, run = std::move(run)](const Glib::VariantBase&) { owner->runLater(run); });
    group_->add_action(action);
}

void ContextPopover::Actions::addWithText(const std::string& name,
                                          std::function<void(const std::string&)> run) {
    auto action = Gio::SimpleAction::create(name, Glib::VARIANT_TYPE_STRING);
    ContextPopover* owner = &owner_;
    action->signal_activate().connect([owner, run = std::move(run)](const Glib::VariantBase& parameter) {
        if (!parameter.is_of_type(Glib::VARIANT_TYPE_STRING))
            return;
        const std::string text =
            Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
        owner->runLater([run, text] { run(text); });
    });
    group_->add_action(action);
}

ContextPopover& ContextPopover::attach(Gtk::Widget& target, const std::string& prefix, Build build) {
    if (auto* existing = find(target, prefix)) {
        existing->build_ = std::move(build);
        return *existing;
    }
    return *new ContextPopover(target, prefix, std::move(build));
}

ContextPopover* ContextPopover::find(Gtk::Widget& target, const std::string& prefix) {
    return static_cast<ContextPopover*>(g_object_get_data(G_OBJECT(target.gobj()), dataKey(prefix).c_str()));
}

ContextPopover::ContextPopover(Gtk::Widget& target, std::string prefix, Build build)
    : target_(target), prefix_(std::move(prefix)), build_(std::move(build)) {
    g_object_set_data(G_OBJECT(target_.gobj()), dataKey(prefix_).c_str(), this);
    destroyHandler_ =
        g_signal_connect(target_.gobj(), "destroy", G_CALLBACK(&ContextPopover::onTargetDestroyed), this);

    // The open menu is the target's child, so the pointer over it would ask
    // the target for its tooltip and draw it over the menu: none while open.
    g_signal_connect(
        target_.gobj(), "query-tooltip",
        G_CALLBACK(+[](GtkWidget* widget, int, int, gboolean, GtkTooltip*, gpointer self) -> gboolean {
            if (static_cast<ContextPopover*>(self)->isOpen())
                g_signal_stop_emission_by_name(widget, "query-tooltip");
            return FALSE;
        }),
        this);

    press_ = Gtk::GestureClick::create();
    press_->set_button(GDK_BUTTON_SECONDARY);
    press_->signal_pressed().connect([this](int, double x, double y) {
        press_->set_state(Gtk::EventSequenceState::CLAIMED);
        popup(x, y);
    });
    target_.add_controller(press_);

    // The desktop's keys for the menu of the item that has the keys, as the
    // widget's "menu.popup" action. A field inside the widget that has a
    // menu of its own (a rename field) takes them first.
    auto popupAction = Gio::SimpleAction::create("popup");
    popupAction->signal_activate().connect(
        sigc::track_obj([this](const Glib::VariantBase&) { popupAtFocus(); }, *this));
    auto menuActions = Gio::SimpleActionGroup::create();
    menuActions->add_action(popupAction);
    target_.insert_action_group("menu", menuActions);
    auto keys = Gtk::ShortcutController::create();
    keys->set_scope(Gtk::ShortcutScope::LOCAL);
    keys->add_shortcut(Gtk::Shortcut::create(
        Gtk::AlternativeTrigger::create(Gtk::KeyvalTrigger::create(GDK_KEY_F10, Gdk::ModifierType::SHIFT_MASK),
                                        Gtk::KeyvalTrigger::create(GDK_KEY_Menu, Gdk::ModifierType{})),
        Gtk::NamedAction::create("menu.popup")));
    target_.add_controller(keys);
}

ContextPopover::~ContextPopover() {
    dropPopover(popover_);
}

Gtk::PopoverMenu& ContextPopover::popover() {
    if (popover_)
        return *popover_;
    popover_ = std::make_unique<Gtk::PopoverMenu>();
    popover_->set_has_arrow(false);
    popover_->set_position(Gtk::PositionType::BOTTOM);
    popover_->set_halign(Gtk::Align::START);
    // The popover is the target's child only while it is open, so views that
    // walk their children never meet it; a closed one goes whole (see
    // dropPopover) and the next opening makes another.
    popover_->signal_closed().connect([this] {
        Glib::signal_idle().connect_once(sigc::track_obj([this] { dropClosed(); }, *this));
    });
    return *popover_;
}

void ContextPopover::dropClosed() {
    if (opening_ || (popover_ && popover_->get_visible()))
        return;
    dropPopover(popover_);
}

void ContextPopover::onTargetDestroyed(GtkWidget* target, gpointer self) {
    auto* menu = static_cast<ContextPopover*>(self);
    g_signal_handlers_disconnect_by_data(target, menu);
    g_object_set_data(G_OBJECT(target), dataKey(menu->prefix_).c_str(), nullptr);
    delete menu;
}

void ContextPopover::popup(double x, double y) {
    item_ = target_.pick(x, y);
    if (!item_ || !(item_ == &target_ || item_->is_ancestor(target_)))
        item_ = &target_;
    popupAt(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
}

void ContextPopover::popupAtFocus() {
    auto* root = target_.get_root();
    Gtk::Widget* focus = root ? root->get_focus() : nullptr;
    item_ = focus && focus->is_ancestor(target_) ? focus : &target_;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(item_->gobj(), target_.gobj(), &bounds))
        graphene_rect_init(&bounds, 0, 0, static_cast<float>(target_.get_width()),
                           static_cast<float>(target_.get_height()));
    popupAt(Gdk::Rectangle(static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
                           std::max(1, static_cast<int>(bounds.size.width)),
                           std::max(1, static_cast<int>(bounds.size.height))));
}

void ContextPopover::popupAt(const Gdk::Rectangle& place) {
    // A popover needs a shown toplevel to hang from.
    if (!target_.get_root() || !target_.get_mapped()) {
        item_ = nullptr;
        return;
    }
    auto group = Gio::SimpleActionGroup::create();
    Actions actions(*this, group);
    auto model = build_ ? build_(actions) : Glib::RefPtr<Gio::MenuModel>();
    item_ = nullptr;
    if (!model)
        return;
    group_ = group;
    Gtk::PopoverMenu& menu = popover();
    menu.insert_action_group(prefix_, group);
    menu.set_menu_model(model);
    if (!menu.get_parent())
        menu.set_parent(target_);
    menu.set_pointing_to(place);
    // The menu puts the separators between its sections in from an idle
    // callback; opened before they are there, it would measure itself too
    // short and hide its last items behind a scroll bar.
    opening_ = true;
    Glib::signal_idle().connect_once(sigc::track_obj(
        [this] {
            opening_ = false;
            if (popover_ && popover_->get_parent() && target_.get_mapped()) {
                popover_->popup();
                // A tooltip already up goes away with the menu's opening.
                target_.trigger_tooltip_query();
            }
            if (!isOpen())
                dropPopover(popover_);
        },
        *this));
}

void ContextPopover::popdown() {
    if (popover_)
        popover_->popdown();
}

bool ContextPopover::isOpen() const {
    return popover_ && popover_->get_visible();
}

void ContextPopover::runLater(std::function<void()> run) {
    // The action may destroy the target and with it this object, which
    // drops the idle slot while it runs: the call works on its own copy.
    Glib::signal_idle().connect_once(sigc::track_obj(
        [run = std::move(run)] {
            const auto call = run;
            call();
        },
        *this));
}

}  // namespace orvo
