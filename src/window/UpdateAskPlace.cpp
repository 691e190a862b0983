/*
 * Slides the update question into the window's corner and acts on the answer. Mapping the widget
 * runs the checks and starts a timer, the timer reveals the card, and the card's callback stores
 * the choice and hides it again.
 */
#include "window/UpdateAskPlace.h"

#include "platform/Defaults.h"
#include "updater/UpdateAsk.h"
#include "updater/Updater.h"

namespace orvo {

namespace {

constexpr const char* launchCountKey = "launchCount";

}  // namespace

UpdateAskPlace::UpdateAskPlace(bool isPrivate, Updater& updater) : isPrivate_(isPrivate), updater_(updater) {
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::END);
    set_margin_start(leading);
    set_margin_bottom(bottom);
    set_transition_type(Gtk::RevealerTransitionType::SLIDE_UP);
    set_reveal_child(false);
    card_ = Gtk::make_managed<UpdateAsk>([this](bool automatic) { answerUpdates(automatic); });
    set_child(*card_);
    // The hidden card lets clicks through to the page under it.
    set_can_target(false);
    signal_map().connect([this] { scheduleUpdateAsk(); });
}

UpdateAskPlace::~UpdateAskPlace() = default;

void UpdateAskPlace::scheduleUpdateAsk() {
    if (scheduled_ || isPrivate_)
        return;
    // Set before the checks below, so a window that fails one does not try again on a later map.
    scheduled_ = true;
    // Tests whether an answer is stored, not what it is: a stored no ends here too.
    if (Updater::automatic() || !updater_.canUpdateItself())
        return;
    // A missing count reads as 0, so 0 and 1 stop here and 2 goes on.
    if (Defaults::standard().integerValue(launchCountKey).value_or(0) <= 1)
        return;
    wait_ = Timer::after(delay, [this] {
        // Another window may have had its answer meanwhile.
        const bool ask = !Updater::automatic().has_value();
        set_can_target(ask);
        set_reveal_child(ask);
    });
}

void UpdateAskPlace::answerUpdates(bool automatic) {
    Defaults::standard().setBool(Updater::automaticKey, automatic);
    set_reveal_child(false);
    set_can_target(false);
    if (automatic)
        updater_.check(false);
}

}  // namespace orvo
