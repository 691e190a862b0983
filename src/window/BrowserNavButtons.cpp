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
    rewind_.set_autohide(true);
    rewind_.set_parent(back_);
    rewind_.signal_closed().connect([this] {
        // The panel is gone; the button's help may show again.
        back_.set_has_tooltip(true);
        // Not while the view is still inside its own click.
        Glib::signal_idle().connect_once(sigc::track_obj([this] { closeRewind(); }, *this));
    });
    auto hover = Gtk::EventControllerMotion::create();
    hover->signal_enter().connect([this](double, double) { openRewind(); });
    back_.add_controller(hover);

    store_.signalChanged().connect(sigc::mem_fun(*this, &BrowserNavButtons::follow));
    follow();
}

BrowserNavButtons::~BrowserNavButtons() {
    tabChanged_.disconnect();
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
}

void BrowserNavButtons::closeRewind() {
    if (rewind_.get_visible())
        return;
    rewind_.unset_child();
    rewindView_.reset();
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
