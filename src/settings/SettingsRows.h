#pragma once

#include <string>

#include <adwaita.h>
#include <gtkmm/label.h>

// The pieces the settings form is built of, on libadwaita's grouped rows.
// Every text is set as plain text, never as markup.
namespace orvo::SettingsRows {

// A section with a plain header.
AdwPreferencesGroup* group(const char* title);

// A row with a title on the leading side; its content goes in as a suffix.
AdwActionRow* labelled(const char* title);

// A row that holds one widget spanning the row, not activatable.
AdwPreferencesRow* holding(Gtk::Widget& content);

// A caption label in the dimmed style, wrapping inside the row.
Gtk::Label* caption(const std::string& text);

// A row that holds a caption: the notes between the settings.
AdwPreferencesRow* note(const std::string& text);

}  // namespace orvo::SettingsRows
