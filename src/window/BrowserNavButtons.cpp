#include "window/BrowserNavButtons.h"

#include <glibmm/main.h>
#include <gtkmm/shortcut.h>
#include <gtkmm/shortcutaction.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/shortcutcontroller.h>

#include "core/BrowserTab.h"
#include "core/Desk.h"
#include "kit/DeskStyle.h"
#include "kit/PopoverDrop.h"
#include "notch/BrowserRewindView.h"

namespace orvo {

namespace {

// Runs `act` on the tab while it is still alive.
template <class Act>
void withTab(const std::weak_ptr<BrowserTab>& tab, Act act) {
    if (auto alive = tab.lock())
        act(*alive);
}

}  // namespace

BrowserNavButtons::BrowserNavButtons(BrowserStore& store)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, spacing),
      store_(store),
      back_("arrow.left", "Back (Ctrl+[) — hover to rewind", false, {}),
      forward_("arrow.right", "Forward (Ctrl+])", false, {}),
      reload_("arrow.clockwise", "Reload (Ctrl+R)", false, {}) {
    add_css_class("browser-nav-buttons");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);

    back_.setAction([this] { withTab(tab_, [](BrowserTab& tab) { tab.goBack(); }); });
    forward_.setAction([this] { withTab(tab_, [](BrowserTab& tab) { tab.goForward(); }); });
    // The tab reads its loading state at the click, not the one drawn: a
    // load may have ended since the button last redrew.
    reload_.setAction([this] { withTab(tab_, [](BrowserTab& tab) { tab.reloadOrStop(); }); });
    append(back_);
    append(forward_);
    append(reload_);

    DeskStyle::addSheet("browser-rewind-popover",
                        DeskStyle::withTokens("popover.rewind-popover > contents { background-color: BLACK; "
                                              "padding: 0; border: none; border-radius: 12px; }\n"
                                              "popover.rewind-popover > arrow { background-color: BLACK; "
                                              "border: none; }\n"));
    // The panel opens for the pointer itself coming onto Back, and GTK also
    // reports crossings that are none: as a menu or popover elsewhere in the
    // window closes, it picks the widget under the pointer again from the
    // closed popover's own coordinates, which can name Back with the pointer
    // far from it, and it makes up motion there as the window lays itself
    // out; as the panel's grab begins and ends it reports the pointer
    // leaving and entering Back again. Any of these only prompts a look at
    // where the pointer really is.
    auto hover = Gtk::EventControllerMotion::create();
    hover->signal_enter().connect([this](double, double) { pointerMayHaveCome(); });
    hover->signal_motion().connect([this](double, double) { pointerMayHaveCome(); });
    hover->signal_leave().connect([this] { pointerCame_ = pointerOnBack(); });
    back_.add_controller(hover);

    // Escape closes the panel wherever the keys are: the window runs this
    // ahead of the page that holds them, which would take Escape for itself.
    auto escape = Gtk::ShortcutController::create();
    escape->set_scope(Gtk::ShortcutScope::GLOBAL);
    escape->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    escape->add_shortcut(Gtk::Shortcut::create(
        Gtk::KeyvalTrigger::create(GDK_KEY_Escape, Gdk::ModifierType(0)),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            if (!rewindOpen())
                return false;
            dismissRewind();
            return true;
        })));
    add_controller(escape);

    store_.signalChanged().connect(sigc::mem_fun(*this, &BrowserNavButtons::follow));
    follow();
}

BrowserNavButtons::~BrowserNavButtons() {
    stopAwaitingBackRelease();
    tabChanged_.disconnect();
    dropRewind();
}

void BrowserNavButtons::pointerMayHaveCome() {
    if (pointerCame_ || !pointerOnBack())
        return;
    pointerCame_ = true;
    openRewind();
}

void BrowserNavButtons::openRewind() {
    if (rewindOpen() || store_.todayVisits().empty())
        return;
    stopAwaitingBackRelease();
    // One closed a moment ago and not yet taken down.
    dropRewind();
    rewind_ = std::make_unique<Gtk::Popover>();
    rewind_->add_css_class("rewind-popover");
    rewind_->set_position(Gtk::PositionType::BOTTOM);
    rewind_->set_has_arrow(true);
    // Autohiding: a click anywhere else, in the window or outside it, closes
    // the panel. As it shows, an autohiding popover moves the keys to its
    // first focusable item; opened by the pointer passing over Back, it must
    // leave them, and what they type, with the page the user is typing into,
    // so the keys do not enter it at all.
    rewind_->set_autohide(true);
    rewind_->set_can_focus(false);
    // Showing, an autohiding popover grabs the whole seat for its surface,
    // keyboard too: the keys typed meanwhile reach the popover, not the
    // window. They go on to whatever holds the window's keys; Escape stays
    // the panel's, which it closes.
    auto keys = Gtk::EventControllerKey::create();
    const auto handOn = [this, keys = keys.get()](guint keyval) {
        auto* window = dynamic_cast<Gtk::Window*>(back_.get_root());
        Gtk::Widget* focus = window ? window->get_focus() : nullptr;
        return keyval != GDK_KEY_Escape && focus &&
               gtk_event_controller_key_forward(keys->gobj(), focus->gobj());
    };
    keys->signal_key_pressed().connect(
        [handOn](guint keyval, guint, Gdk::ModifierType) { return handOn(keyval); }, false);
    keys->signal_key_released().connect([handOn](guint keyval, guint, Gdk::ModifierType) { handOn(keyval); });
    rewind_->add_controller(keys);
    rewindView_ = Gtk::make_managed<BrowserRewindView>(store_, [this] { dismissRewind(); });
    rewind_->set_child(*rewindView_);
    rewind_->set_parent(back_);
    rewind_->signal_closed().connect([this] {
        // The panel is gone; the button's help may show again.
        back_.set_has_tooltip(true);
        // Closed by no rule of ours, with the pointer on Back: by a press
        // on Back, which GDK took for the dismissal alone.
        if (!dismissing_ && pointerOnBack())
            awaitBackRelease();
        dismissing_ = false;
        // Not while the view is still inside its own click.
        Glib::signal_idle().connect_once(sigc::track_obj([this] { closeRewind(); }, *this));
    });
    // Centred under the button where that keeps the panel inside the
    // window, else starting at the button's leading edge.
    rewind_->set_halign(Gtk::Align::CENTER);
    if (auto* root = dynamic_cast<Gtk::Widget*>(back_.get_root())) {
        int minimum = 0, natural = 0, ignored = 0;
        rewindView_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        const graphene_point_t middle = GRAPHENE_POINT_INIT(static_cast<float>(back_.get_width()) / 2, 0.f);
        graphene_point_t inWindow;
        if (gtk_widget_compute_point(GTK_WIDGET(back_.gobj()), root->gobj(), &middle, &inWindow)) {
            const bool rtl = get_direction() == Gtk::TextDirection::RTL;
            const double room = rtl ? root->get_width() - inWindow.x : inWindow.x;
            if (room < natural / 2.0)
                rewind_->set_halign(Gtk::Align::START);
        }
    }
    // The button's help would stand over the panel's header.
    back_.set_has_tooltip(false);
    gtk_widget_trigger_tooltip_query(GTK_WIDGET(back_.gobj()));
    rewind_->popup();
}

void BrowserNavButtons::dismissRewind() {
    if (!rewindOpen())
        return;
    dismissing_ = true;
    rewind_->popdown();
}

namespace {

// The events of every surface, seen ahead of GTK's own handling.
guint surfaceEventSignal() {
    static const guint id = g_signal_lookup("event", GDK_TYPE_SURFACE);
    return id;
}

}  // namespace

// An autohiding popover grabs the seat while it shows, and GDK ends it on
// the first press outside the popover: it hides the popover and drops the
// press, before any widget sees it. A press on Back meant Back all the same,
// the panel being only Back's preview; its release still reaches the window.
// A release on Back with no press seen since is that click's end: it clicks
// Back. Any press seen first is one Back's own click handles.
void BrowserNavButtons::awaitBackRelease() {
    stopAwaitingBackRelease();
    GtkNative* native = gtk_widget_get_native(GTK_WIDGET(back_.gobj()));
    awaitedSurface_ = native ? gtk_native_get_surface(native) : nullptr;
    if (!awaitedSurface_)
        return;
    // The surface is the window's own, which outlives its buttons.
    backReleaseHook_ = g_signal_add_emission_hook(
        surfaceEventSignal(), 0,
        [](GSignalInvocationHint*, guint count, const GValue* values, gpointer self) -> gboolean {
            auto* me = static_cast<BrowserNavButtons*>(self);
            if (count < 2 || g_value_get_object(&values[0]) != me->awaitedSurface_)
                return TRUE;
            auto* event = static_cast<GdkEvent*>(g_value_peek_pointer(&values[1]));
            const GdkEventType type = event ? gdk_event_get_event_type(event) : GDK_EVENT_LAST;
            if (type != GDK_BUTTON_PRESS && type != GDK_BUTTON_RELEASE)
                return TRUE;
            // Returning false takes the hook away.
            me->backReleaseHook_ = 0;
            me->awaitedSurface_ = nullptr;
            if (type == GDK_BUTTON_RELEASE && gdk_button_event_get_button(event) == GDK_BUTTON_PRIMARY &&
                me->pointerOnBack())
                Glib::signal_idle().connect_once(
                    sigc::track_obj([me] { g_signal_emit_by_name(me->back_.gobj(), "clicked"); }, *me));
            return FALSE;
        },
        this, nullptr);
}

void BrowserNavButtons::stopAwaitingBackRelease() {
    if (backReleaseHook_)
        g_signal_remove_emission_hook(surfaceEventSignal(), backReleaseHook_);
    backReleaseHook_ = 0;
    awaitedSurface_ = nullptr;
}

bool BrowserNavButtons::pointerOnBack() {
    GtkNative* native = gtk_widget_get_native(GTK_WIDGET(back_.gobj()));
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    GdkDevice* pointer = surface ? gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_surface_get_display(surface)))
                                 : nullptr;
    double x = 0, y = 0;
    if (!pointer || !gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr))
        return false;
    // The surface may be larger than the window's widgets (a shadow).
    double shadowX = 0, shadowY = 0;
    gtk_native_get_surface_transform(native, &shadowX, &shadowY);
    const graphene_point_t inNative =
        GRAPHENE_POINT_INIT(static_cast<float>(x - shadowX), static_cast<float>(y - shadowY));
    graphene_point_t inBack;
    return gtk_widget_compute_point(GTK_WIDGET(native), GTK_WIDGET(back_.gobj()), &inNative, &inBack) &&
           back_.contains(inBack.x, inBack.y);
}

void BrowserNavButtons::closeRewind() {
    if (rewindOpen())
        return;
    // Left while the panel showed, the pointer may come again.
    pointerCame_ = pointerOnBack();
    dropRewind();
}

void BrowserNavButtons::dropRewind() {
    rewindView_ = nullptr;
    dropPopover(rewind_);
}

void BrowserNavButtons::follow() {
    auto active = store_.active();
    if (active != tab_.lock()) {
        tabChanged_.disconnect();
        tab_ = active;
        if (active)
            tabChanged_ = active->changed.connect(sigc::mem_fun(*this, &BrowserNavButtons::update));
    }
    update();
}

void BrowserNavButtons::update() {
    auto tab = tab_.lock();
    if (!tab)
        return;
    back_.setEnabled(tab->canGoBack.get());
    forward_.setEnabled(tab->canGoForward.get());
    const bool loading = tab->isLoading.get();
    reload_.setSymbol(loading ? "xmark" : "arrow.clockwise");
    reload_.setHelp(loading ? "Stop" : "Reload (Ctrl+R)");
    reload_.setEnabled(!tab->isNewTab());
}

}  // namespace orvo
