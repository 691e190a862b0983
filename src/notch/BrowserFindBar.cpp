#include "notch/BrowserFindBar.h"

#include <algorithm>

#include "core/BrowserTab.h"
#include "core/Desk.h"
#include "kit/DeskStyle.h"
#include "kit/Motion.h"
#include "platform/SymbolIcons.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

// The red of a search with no match.
constexpr Color missRed{200, 52, 58};

std::string rgb(const Color& colour) {
    return colour.hex();
}

std::string sheet() {
    return ".find-capsule { background-color: #FFFFFF; border: 1px solid " + rgb(Desk::line) +
           "; border-radius: 22px; box-shadow: 0 8px 15px rgba(0, 0, 0, 0.10); color: " + rgb(Desk::ink) +
           "; padding: 0 4px 0 14px; }\n"
           ".find-capsule image.find-magnifier { color: " +
           rgb(Desk::muted) +
           "; -gtk-icon-size: 12px; }\n"
           ".find-capsule entry.find-field { background: none; border: none; box-shadow: none; outline: "
           "none; "
           "padding: 0; min-height: 0; font-size: 14px; color: inherit; }\n"
           ".find-capsule label.find-status { font-size: 12px; color: " +
           rgb(Desk::muted) +
           "; }\n"
           ".find-capsule label.find-status.miss { color: " +
           rgb(missRed) + "; }\n";
}

}  // namespace

BrowserFindBar::BrowserFindBar(std::shared_ptr<BrowserTab> tab, std::function<void()> close)
    : tab_(tab),
      closeBar_(std::move(close)),
      previous_("chevron.up", "Previous match", true, [this] { find(true); }),
      next_("chevron.down", "Next match", true, [this] { find(false); }),
      close_("xmark", "Close find", true, [this] {
          if (closeBar_)
              closeBar_();
      }) {
    DeskStyle::addSheet("browser-find-bar", sheet());
    set_halign(Gtk::Align::END);
    set_valign(Gtk::Align::START);

    capsule_.add_css_class("find-capsule");
    capsule_.set_size_request(-1, height);
    capsule_.set_valign(Gtk::Align::START);
    append(capsule_);

    magnifier_.add_css_class("find-magnifier");
    magnifier_.set_from_icon_name(SymbolIcons::iconName("magnifyingglass"));
    magnifier_.set_valign(Gtk::Align::CENTER);
    capsule_.append(magnifier_);

    field_.add_css_class("find-field");
    field_.set_placeholder_text(placeholder);
    AccessibleName::set(field_, "Find in page");
    field_.set_has_frame(false);
    field_.set_size_request(fieldWidth, -1);
    field_.set_hexpand(false);
    field_.set_valign(Gtk::Align::CENTER);
    capsule_.append(field_);

    status_.add_css_class("find-status");
    status_.set_valign(Gtk::Align::CENTER);
    status_.set_visible(false);
    capsule_.append(status_);

    capsule_.append(previous_);
    capsule_.append(next_);
    capsule_.append(close_);

    field_.signal_changed().connect([this] {
        text_ = field_.get_text();
        find(false);
    });
    field_.signal_activate().connect([this] { find(false); });
    // Escape closes the bar and goes no further: the window's own Escape
    // must not see it as well.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Escape)
                return false;
            if (closeBar_)
                closeBar_();
            return true;
        },
        false);
    field_.add_controller(keys);

    // Typing goes straight into the field once the bar is on screen.
    signal_map().connect([this] {
        field_.grab_focus();
        if (entering_) {
            entering_ = false;
            presence_->animate(1.0, Motion::snappy);
        }
    });

    presence_ = std::make_unique<SpringValue>(*this, 1.0, [this](double value) {
        set_opacity(std::clamp(value, 0.0, 1.0));
        queue_draw();
    });
}

BrowserFindBar::~BrowserFindBar() {
    finish();
}

void BrowserFindBar::setTab(std::shared_ptr<BrowserTab> tab) {
    if (tab == tab_.lock())
        return;
    // The page left behind keeps no highlights of a search that moved on.
    finish();
    tab_ = tab;
}

void BrowserFindBar::enter() {
    presence_->set(0.0);
    // A spring of a widget off screen would jump to its end at once.
    if (get_mapped())
        presence_->animate(1.0, Motion::snappy);
    else
        entering_ = true;
}

void BrowserFindBar::leave(std::function<void()> gone) {
    finish();
    // A bar opened on the same page meanwhile runs searches of its own.
    tab_.reset();
    closeBar_ = {};
    set_can_target(false);
    set_can_focus(false);
    presence_->onSettled(std::move(gone));
    presence_->animate(0.0, Motion::snappy);
}

void BrowserFindBar::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Out of place by its own height and the margin above it, so it comes
    // down from the top edge of the page.
    const double away = 1.0 - presence_->value();
    if (away <= 0.0) {
        Gtk::Box::snapshot_vfunc(snapshot);
        return;
    }
    const graphene_point_t shift =
        GRAPHENE_POINT_INIT(0.0f, static_cast<float>(-away * (get_height() + get_margin_top())));
    snapshot->save();
    gtk_snapshot_translate(snapshot->gobj(), &shift);
    Gtk::Box::snapshot_vfunc(snapshot);
    snapshot->restore();
}

void BrowserFindBar::find(bool backwards) {
    if (text_.empty()) {
        // An empty field searches nothing and ends the search on the page.
        found_.reset();
        updateStatus();
        if (auto tab = tab_.lock())
            tab->finishFind();
        return;
    }
    auto tab = tab_.lock();
    if (!tab)
        return;
    findReceiver_ = tab->find(text_, backwards, [life = life_.weak()](bool found) {
        auto* bar = life.get();
        if (!bar)
            return;
        bar->found_ = found;
        bar->updateStatus();
    });
}

void BrowserFindBar::updateStatus() {
    const bool shown = found_.has_value() && !text_.empty();
    status_.set_visible(shown);
    if (!shown)
        return;
    status_.set_text(*found_ ? foundText : missText);
    if (*found_)
        status_.remove_css_class("miss");
    else
        status_.add_css_class("miss");
}

void BrowserFindBar::finish() {
    if (auto tab = tab_.lock())
        tab->finishFind();
}

}  // namespace orvo
