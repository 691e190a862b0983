/*
 * Ties a switch to one stored Bool in both directions: a turn writes the key, and a write to the
 * key turns the switch through show(), with showing_ breaking the loop.
 */
#include "settings/SettingToggle.h"

#include "core/Prefs.h"
#include "platform/Defaults.h"
#include "settings/SettingsRows.h"

namespace orvo {

SettingToggle::SettingToggle(std::string key, bool fallback, const char* title)
    : key_(std::move(key)),
      fallback_(fallback),
      row_(SettingsRows::labelled(title)),
      switch_(Gtk::make_managed<Gtk::Switch>()) {
    switch_->set_valign(Gtk::Align::CENTER);
    adw_action_row_add_suffix(row_, GTK_WIDGET(switch_->gobj()));
    // A click anywhere on the row turns the switch.
    adw_action_row_set_activatable_widget(row_, GTK_WIDGET(switch_->gobj()));
    // Runs before the toggle signal is connected, so setting the first value can't write the key.
    show();
    switch_->property_active().signal_changed().connect(sigc::mem_fun(*this, &SettingToggle::onToggled));
    watch_ = Defaults::standard().onChange(key_, [this] { show(); });
}

SettingToggle::~SettingToggle() {
    watch_.disconnect();
}

void SettingToggle::fix(bool value) {
    fixed_ = value;
    show();
    gtk_widget_set_sensitive(GTK_WIDGET(row_), false);
}

void SettingToggle::show() {
    // A fixed value outranks the store, so later writes to the key leave the switch as it is.
    const bool value = fixed_.value_or(Prefs::boolean(key_, fallback_));
    if (switch_->get_active() == value)
        return;
    showing_ = true;
    switch_->set_active(value);
    showing_ = false;
}

void SettingToggle::onToggled() {
    if (showing_)
        return;
    Defaults::standard().setBool(key_, switch_->get_active());
}

}  // namespace orvo
