#pragma once

#include <string>

#include <gtkmm/widget.h>

// What assistive technologies read for each control, field and list of
// ours. GTK 4.8 names a button only after its `label` and otherwise after
// its class ("gtkmm__GtkButton"), so one rule, installed once for the whole
// process, names every control nobody named: after the text it shows, or
// its tooltip where it shows only a symbol; a text field after its
// placeholder. A name given here explicitly always wins over the rule, and
// is the whole name read. The rule also keeps widgets that show nothing to
// read from being read by their class: it hides symbols nobody named and
// labels without text, and gives containers an empty name.
namespace orvo::AccessibleName {

// Names the widget; the rule leaves it alone from now on.
void set(Gtk::Widget& widget, const std::string& name);
// The same for a widget of a library without a C++ wrapper (a web view).
void set(GtkWidget* widget, const std::string& name);
// Names the widget and says more about it.
void set(Gtk::Widget& widget, const std::string& name, const std::string& description);
// Names the widget after what these labels show, as their text changes.
void labelledBy(Gtk::Widget& widget, Gtk::Widget& first, Gtk::Widget* second = nullptr);

// Reads the widget's name afresh by the rule: for one whose content changed
// while it does not show (a list's place bound off screen), which the rule
// otherwise reads only as it shows.
void refresh(GtkWidget* widget);

// Installs the rule, once; later calls do nothing. The design kit's style
// set-up calls it, so it is in place before any window of ours shows.
void install();

// The name the rule gives a control or field now ("" where it gives none):
// its visible labels' text joined, else its tooltip, else its placeholder.
std::string fromContent(Gtk::Widget& widget);

}  // namespace orvo::AccessibleName
