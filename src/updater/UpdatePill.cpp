/*
 * Maps the updater's state to which of three controls is visible, and turns clicks into calls back
 * to the updater. Every state change runs the same redraw, which computes everything from the
 * current state. The one thing remembered between redraws is the restart button's exit: a timer
 * keeps the button visible until its shrinking animation has ended, then redraws once more so that
 * the whole control can hide.
 */
#include "updater/UpdatePill.h"

#include "kit/DeskStyle.h"
#include "platform/SymbolIcons.h"
#include "updater/Updater.h"

namespace orvo {

namespace {

// As long as the leaving animation of the sheet below.
constexpr std::chrono::milliseconds leaveTime{250};

std::string sheet() {
    return DeskStyle::withTokens(
        ".update-pill button { min-height: 30px; padding: 0 11px; border-radius: 15px; border: none;"
        " box-shadow: none; font-size: 12px; font-weight: 600; color: #121316; }\n"
        ".update-pill button.offer { background: #FFFFFF; }\n"
        ".update-pill button.restart { background: SKY; animation: update-pulse 1.6s ease-out infinite; }\n"
        // The button grows from a point about its centre as it fades in, and
        // shrinks back to one as it fades out.
        ".update-pill button.restart.appearing { animation: update-appear 250ms ease-out,"
        " update-pulse 1.6s ease-out infinite; }\n"
        ".update-pill button.restart.leaving { animation: update-leave 250ms ease-in forwards; }\n"
        "@keyframes update-appear { from { transform: scale(0.00001); opacity: 0; }"
        " to { transform: none; opacity: 1; } }\n"
        "@keyframes update-leave { from { transform: none; opacity: 1; }"
        " to { transform: scale(0.00001); opacity: 0; } }\n"
        ".update-pill button image { -gtk-icon-size: 13px; }\n"
        // The ring grows from nothing to its full width while it fades out,
        // and starts again.
        "@keyframes update-pulse { from { box-shadow: 0 0 0 0 alpha(SKY, 0.6); }"
        " to { box-shadow: 0 0 0 5px alpha(SKY, 0); } }\n");
}

// Replaces the button's child with an icon and text row. GTK's own button label has no icon beside
// it, so both are built here.
void label(Gtk::Button& button, const char* symbol, const char* text) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->set_valign(Gtk::Align::CENTER);
    row->append(*Gtk::make_managed<Gtk::Image>(SymbolIcons::iconName(symbol)));
    row->append(*Gtk::make_managed<Gtk::Label>(text));
    button.set_child(*row);
}

}  // namespace

UpdatePill::UpdatePill(Updater& updater) : updater_(updater) {
    DeskStyle::addSheet("update-pill", sheet());
    add_css_class("update-pill");
    set_valign(Gtk::Align::CENTER);

    update_.add_css_class("offer");
    label(update_, "arrow.down.circle", "Update");
    update_.signal_clicked().connect([this] { updater_.download(); });
    append(update_);

    spinner_.set_tooltip_text("Downloading the update\u2026");
    append(spinner_);

    restart_.add_css_class("restart");
    label(restart_, "arrow.up.circle.fill", "Restart to update");
    restart_.signal_clicked().connect([this] { updater_.installAndRestart(); });
    restart_.set_visible(false);
    append(restart_);

    // The signal tells only of later changes, so the call after this one draws the state that
    // already holds. The slot is bound to a widget, which sigc++ tracks, so it is dropped when the
    // pill is destroyed.
    updater_.signalState().connect(sigc::mem_fun(*this, &UpdatePill::update));
    update();
}

void UpdatePill::update() {
    using Kind = Updater::State::Kind;
    const auto& state = updater_.state();
    // An unanswered question (no value) counts like "off" here, so the button shows for both. With
    // automatic updates on it stays hidden, because the check goes on to download by itself.
    const bool offer = state.kind == Kind::available && Updater::automatic() != true;
    const bool downloading = state.kind == Kind::downloading;
    const bool ready = state.kind == Kind::ready;
    update_.set_visible(offer);
    if (offer)
        update_.set_tooltip_text("Download Orvo " + state.text);
    spinner_.set_visible(downloading);
    spinner_.set_spinning(downloading);
    if (ready)
        restart_.set_tooltip_text("Orvo " + state.text + " is ready");
    // Has to run before the line below, which reads the button's visibility. While the button
    // shrinks out, ready is already false but the button is still visible, and that keeps the pill
    // from vanishing in the middle of the animation.
    showRestart(ready);
    set_visible(offer || downloading || restart_.get_visible());
}

// Safe to call with the same value repeatedly: a button already shown does not grow again, and one
// already leaving does not restart its timer.
void UpdatePill::showRestart(bool ready) {
    if (ready) {
        // The state may become ready again within the 250 ms exit. Without the cancel, the old
        // timer would hide a button that should stay.
        leaving_.cancel();
        restart_.remove_css_class("leaving");
        if (!restart_.get_visible()) {
            // The class stays on after the growth has ended. Its rule lists the pulse as well, so
            // the ring keeps running.
            restart_.add_css_class("appearing");
            restart_.set_visible(true);
        }
        return;
    }
    if (!restart_.get_visible() || leaving_.isActive())
        return;
    restart_.remove_css_class("appearing");
    restart_.add_css_class("leaving");
    leaving_ = Timer::after(leaveTime, [this] {
        restart_.set_visible(false);
        restart_.remove_css_class("leaving");
        // Redraws now that the button is hidden, so the pill can hide too. This does not loop:
        // showRestart returns at once for an invisible button.
        update();
    });
}

}  // namespace orvo
