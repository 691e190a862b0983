/*
 * Builds two rows into a settings group it is given and keeps the first in step with the updater.
 * Text, button title and sensitivity come from UpdateStatus, so the wording lives there and this
 * code only applies it. The second row is filled once, as the running version does not change.
 * Clicks go back to the updater or to the callback for opening a page.
 */
#include "updater/UpdateSettingsRows.h"

#include <gtkmm/box.h>

#include "updater/UpdateStatus.h"
#include "updater/Updater.h"

namespace orvo {

UpdateSettingsRows::UpdateSettingsRows(Updater& updater, AdwPreferencesGroup* section, Open open)
    : updater_(updater), open_(std::move(open)) {
    // The status line, a flexible space and the button, on a row of their own.
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    line->set_margin_start(12);
    line->set_margin_end(12);
    line->set_margin_top(8);
    line->set_margin_bottom(8);
    status_ = Gtk::make_managed<Gtk::Label>();
    // The line can carry a version from the feed or an error message, so characters such as "&"
    // and "<" must show as they are.
    status_->set_use_markup(false);
    status_->set_wrap(true);
    status_->set_xalign(0);
    status_->set_hexpand(true);
    status_->set_valign(Gtk::Align::CENTER);
    status_->add_css_class("dim-label");
    action_ = Gtk::make_managed<Gtk::Button>();
    action_->set_valign(Gtk::Align::CENTER);
    // Bound to this trackable object, so once it is gone a click on a row the section still holds
    // calls nothing.
    action_->signal_clicked().connect(sigc::mem_fun(*this, &UpdateSettingsRows::act));
    line->append(*status_);
    line->append(*action_);
    auto* statusRow = adw_preferences_row_new();
    // Only the button reacts; a click elsewhere on the row does nothing.
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(statusRow), false);
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(statusRow), GTK_WIDGET(line->gobj()));
    adw_preferences_group_add(section, statusRow);

    version_ = ADW_ACTION_ROW(adw_action_row_new());
    // Adwaita reads row titles as markup by default, so this is turned off before the title is
    // set.
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(version_), false);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(version_),
                                  ("Orvo " + updater_.currentVersion()).c_str());
    whatsNew_ = Gtk::make_managed<Gtk::Button>("What's New");
    whatsNew_->set_valign(Gtk::Align::CENTER);
    whatsNew_->signal_clicked().connect(sigc::mem_fun(*this, &UpdateSettingsRows::openWhatsNew));
    adw_action_row_add_suffix(version_, GTK_WIDGET(whatsNew_->gobj()));
    adw_preferences_group_add(section, GTK_WIDGET(version_));

    stateChanged_ = updater_.signalState().connect(sigc::mem_fun(*this, &UpdateSettingsRows::update));
    // Fills the label and button for the first time, since the signal fires only on a change.
    update();
}

UpdateSettingsRows::~UpdateSettingsRows() {
    stateChanged_.disconnect();
}

void UpdateSettingsRows::update() {
    const UpdateStatus status = UpdateStatus::of(updater_.state());
    status_->set_text(status.line);
    action_->set_label(UpdateStatus::title(status.button));
    action_->set_sensitive(status.enabled);
}

void UpdateSettingsRows::openWhatsNew() {
    if (open_)
        open_(updater_.whatsNew());
}

// Works out the button from the current state instead of storing what was drawn. Only a ready
// state leads to the restart; after a failure, for example, the click starts a new check.
void UpdateSettingsRows::act() {
    // The button always stands for the state it was drawn from.
    if (UpdateStatus::of(updater_.state()).button == UpdateStatus::Button::restartToUpdate)
        updater_.installAndRestart();
    else
        updater_.check(true);
}

}  // namespace orvo
