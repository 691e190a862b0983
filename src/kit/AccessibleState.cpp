/*
 * Publishes widget states to assistive technologies through GTK's accessible interface, each call
 * ending its variable argument list with -1.
 */
#include "kit/AccessibleState.h"

#include <gtk/gtk.h>

namespace orvo::AccessibleState {

void setSelected(Gtk::Widget& widget, bool selected) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
}

void setExpanded(Gtk::Widget& widget, bool expanded) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_EXPANDED, expanded, -1);
}

void setChecked(Gtk::Widget& widget, bool checked) {
    // The checked state is a tristate in GTK, so the bool is mapped to its enum.
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_CHECKED,
                                checked ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
}

void readAsChoice(Gtk::ToggleButton& button) {
    // The role is read once, as the button first shows.
    g_object_set(button.gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_RADIO, nullptr);
    // The toggled signal reports only later changes, so the starting state is published here
    // first. Each call connects another handler.
    setChecked(button, button.get_active());
    button.signal_toggled().connect([&button] { setChecked(button, button.get_active()); });
}

}  // namespace orvo::AccessibleState
