#include "window/BrowserNavButtons.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollermotion.h>

#include "core/BrowserTab.h"
#include "core/Desk.h"
#include "kit/DeskStyle.h"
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
    rewind_.add_css_class("rewind-popover");
    rewind_.set_position(Gtk::PositionType::BOTTOM);
    rewind_.set_has_arrow(true);
    // Autohiding: a click anywhere else, in the window or outside it, closes
    // the panel. As it shows, an autohiding popover moves the keys to its
    // first focusable item; opened by the pointer passing over Back, it must
    // leave them with the page the user is typing into, so the keys do not
    // enter it at all. Key events still go to the window's focus, and
    // Escape reaches the popover from the window (catchEscape).
    rewind_.set_autohide(true);
    rewind_.set_can_focus(false);
    rewind_.set_parent(back_);
    rewind_.signal_closed().connect([this] {
        // The panel is gone; the button's help may show again.
        back_.set_has_tooltip(true);
        // Not while the view is still inside its own click, nor while the
        // window's controllers are inside the key that closed it.
        Glib::signal_idle().connect_once(sigc::track_obj([this] { closeRewind(); }, *this));
    });
    // Only the pointer itself moving on Back opens the panel, once each time
    // it comes. GTK also reports the pointer entering Back when a menu or
    // popover elsewhere in the window closes: it picks the widget under the
    // pointer again from a position that can be the closed popover's own,
    // and so can name Back with the pointer far from it. Motion is reported
    // at the pointer's real position only.
    auto hover = Gtk::EventControllerMotion::create();
    hover->signal_motion().connect([this](double x, double y) {
        if (pointerCame_ || !back_.contains(x, y))
            return;
        pointerCame_ = true;
        openRewind();
    });
    // GTK also reports the pointer leaving Back as the panel grabs it, and
    // entering again as the panel lets go: what counts is where the pointer
    // really is.
    hover->signal_leave().connect([this] { pointerCame_ = pointerOnBack(); });
    back_.add_controller(hover);

    store_.signalChanged().connect(sigc::mem_fun(*this, &BrowserNavButtons::follow));
    follow();
}

BrowserNavButtons::~BrowserNavButtons() {
    tabChanged_.disconnect();
    catchEscape(false);
    rewind_.unset_child();
    rewindView_.reset();
    rewind_.unparent();
}

void BrowserNavButtons::openRewind() {
    if (rewind_.get_visible() || store_.todayVisits().empty())
        return;
    rewind_.unset_child();
    rewindView_ = std::make_unique<BrowserRewindView>(store_, [this] { rewind_.popdown(); });
    rewind_.set_child(*rewindView_);
    // Centred under the button where that keeps the panel inside the
    // window, else starting at the button's leading edge.
    rewind_.set_halign(Gtk::Align::CENTER);
    if (auto* root = dynamic_cast<Gtk::Widget*>(back_.get_root())) {
        int minimum = 0, natural = 0, ignored = 0;
        rewindView_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        const graphene_point_t middle = GRAPHENE_POINT_INIT(static_cast<float>(back_.get_width()) / 2, 0.f);
        graphene_point_t inWindow;
        if (gtk_widget_compute_point(GTK_WIDGET(back_.gobj()), root->gobj(), &middle, &inWindow)) {
            const bool rtl = get_direction() == Gtk::TextDirection::RTL;
            const double room = rtl ? root->get_width() - inWindow.x : inWindow.x;
            if (room < natural / 2.0)
                rewind_.set_halign(Gtk::Align::START);
        }
    }
    // The button's help would stand over the panel's header.
    back_.set_has_tooltip(false);
    gtk_widget_trigger_tooltip_query(GTK_WIDGET(back_.gobj()));
    rewind_.popup();
    catchEscape(rewind_.get_visible());
}

bool BrowserNavButtons::pointerOnBack() {
    GtkNative* native = gtk_widget_get_native(GTK_WIDGET(back_.gobj()));
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    GdkDevice* pointer = surface ? gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_surface_get_display(surface)))
                                 : nullptr;
    double x = 0, y = 0;
    if (!pointer || !gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr))
        return false;
    double shadowX = 0, shadowY = 0;
    gtk_native_get_surface_transform(native, &shadowX, &shadowY);
    const graphene_point_t inNative = GRAPHENE_POINT_INIT(static_cast<float>(x - shadowX), static_cast<float>(y - shadowY));
    graphene_point_t inBack;
    return gtk_widget_compute_point(GTK_WIDGET(native), GTK_WIDGET(back_.gobj()), &inNative, &inBack) &&
           back_.contains(inBack.x, inBack.y);
}

void BrowserNavButtons::closeRewind() {
    if (rewind_.get_visible())
        return;
    // Left while the panel showed, the pointer may come again.
    pointerCame_ = pointerOnBack();
    catchEscape(false);
    rewind_.unset_child();
    rewindView_.reset();
}

void BrowserNavButtons::catchEscape(bool catching) {
    auto* window = catching ? dynamic_cast<Gtk::Window*>(back_.get_root()) : nullptr;
    GtkWidget* root = window ? GTK_WIDGET(window->gobj()) : nullptr;
    if (root == escapeWindow_)
        return;
    if (escapeWindow_) {
        g_object_remove_weak_pointer(G_OBJECT(escapeWindow_), reinterpret_cast<gpointer*>(&escapeWindow_));
        if (gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(escape_->gobj())) == escapeWindow_)
            gtk_widget_remove_controller(escapeWindow_, GTK_EVENT_CONTROLLER(escape_->gobj()));
        escapeWindow_ = nullptr;
        escape_.reset();
    }
    if (!window)
        return;
    escapeWindow_ = root;
    g_object_add_weak_pointer(G_OBJECT(escapeWindow_), reinterpret_cast<gpointer*>(&escapeWindow_));
    // In the capture phase, ahead of the page that holds the keys and would
    // take Escape for itself.
    escape_ = Gtk::EventControllerKey::create();
    escape_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    escape_->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape || !rewind_.get_visible())
                return false;
            rewind_.popdown();
            return true;
        },
        false);
    window->add_controller(escape_);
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
