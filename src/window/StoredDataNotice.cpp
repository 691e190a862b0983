/*
 * Shows the defaults' current trouble in a bar that slides up from the bottom. The notice keeps no
 * state of its own about it: OK only asks the defaults to dismiss the trouble, and their signal
 * leads back to update(), which reveals or hides the bar.
 */
#include "window/StoredDataNotice.h"

#include "kit/DeskStyle.h"
#include "platform/Defaults.h"

namespace orvo {

namespace {

const char* const sheet = R"(
.stored-data-notice { background-color: rgba(28, 28, 30, 0.94); color: #FFFFFF; border-radius: 14px;
                      padding: 10px 10px 10px 16px; box-shadow: 0 8px 20px rgba(0, 0, 0, 0.22); }
.stored-data-notice label { color: #FFFFFF; font-size: 13px; }
.stored-data-notice button { min-height: 26px; padding: 0 14px; border-radius: 13px; }
)";

}  // namespace

StoredDataNotice::StoredDataNotice(Defaults& defaults) : defaults_(defaults) {
    DeskStyle::addSheet("stored-data-notice", sheet);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::END);
    set_margin_bottom(bottom);
    set_transition_type(Gtk::RevealerTransitionType::SLIDE_UP);
    card_.add_css_class("stored-data-notice");
    message_.set_wrap(true);
    message_.set_max_width_chars(60);
    message_.set_xalign(0);
    message_.set_hexpand(true);
    card_.append(message_);
    ok_.set_valign(Gtk::Align::CENTER);
    ok_.signal_clicked().connect([this] { defaults_.dismissTrouble(); });
    card_.append(ok_);
    set_child(card_);
    troubleChanged_ = defaults_.signalTrouble().connect(sigc::mem_fun(*this, &StoredDataNotice::update));
    // Trouble may have come up before this notice was made, and no signal would tell of it now.
    update();
}

StoredDataNotice::~StoredDataNotice() {
    troubleChanged_.disconnect();
}

void StoredDataNotice::update() {
    const auto& trouble = defaults_.trouble();
    // Once the trouble is gone the old text stays, so the bar does not turn blank while it slides
    // away.
    if (trouble)
        message_.set_text(*trouble);
    set_reveal_child(trouble.has_value());
    // Hidden, it lets clicks through to the page under it.
    set_can_target(trouble.has_value());
}

}  // namespace orvo
