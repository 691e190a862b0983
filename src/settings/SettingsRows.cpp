/*
 * Makes the small widgets the settings form is put together from, each returned new and without a
 * parent, for the caller to place; note() is caption() wrapped by holding().
 */
#include "settings/SettingsRows.h"

#include <gtkmm/box.h>

namespace orvo::SettingsRows {

AdwPreferencesGroup* group(const char* title) {
    auto* group = ADW_PREFERENCES_GROUP(adw_preferences_group_new());
    adw_preferences_group_set_title(group, title);
    return group;
}

AdwActionRow* labelled(const char* title) {
    auto* row = ADW_ACTION_ROW(adw_action_row_new());
    // Markup goes off before the title is set: a title such as "A & B" would otherwise be parsed
    // as markup first and rejected for its bare ampersand.
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), false);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
    return row;
}

AdwPreferencesRow* holding(Gtk::Widget& content) {
    auto* row = ADW_PREFERENCES_ROW(adw_preferences_row_new());
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), false);
    content.set_margin_start(12);
    content.set_margin_end(12);
    content.set_margin_top(8);
    content.set_margin_bottom(8);
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), content.gobj());
    return row;
}

Gtk::Label* caption(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_use_markup(false);
    label->set_wrap(true);
    label->set_xalign(0);
    label->set_halign(Gtk::Align::START);
    label->add_css_class("caption");
    label->add_css_class("dim-label");
    return label;
}

AdwPreferencesRow* note(const std::string& text) {
    return holding(*caption(text));
}

}  // namespace orvo::SettingsRows
