#include "window/BrowserNavButtons.h"

#include "core/BrowserTab.h"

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
    // The back button is also where the rewind view of today's visits will
    // open when the pointer enters it; until that view exists the button
    // only goes back.
    append(back_);
    append(forward_);
    append(reload_);

    store_.signalChanged().connect(sigc::mem_fun(*this, &BrowserNavButtons::follow));
    follow();
}

BrowserNavButtons::~BrowserNavButtons() {
    tabChanged_.disconnect();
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
