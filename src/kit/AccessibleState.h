#pragma once

#include <gtkmm/togglebutton.h>
#include <gtkmm/widget.h>

// The states assistive technologies read beside a control's name: which of
// a group is the chosen one, whether what a control folds is open, which
// choice is on. The views set them as their models change, as they change
// what they show.
namespace orvo::AccessibleState {

// The chosen one among its kind (the shown tab, the chosen colour or icon);
// every other one reads as one that can be chosen.
void setSelected(Gtk::Widget& widget, bool selected);
// Whether what the control folds (a tab group's tabs) shows now.
void setExpanded(Gtk::Widget& widget, bool expanded);
// Whether the choice or option is on.
void setChecked(Gtk::Widget& widget, bool checked);

// A toggle button of a group of which one is on (the segments of a picker)
// reads as a radio button, checked while it is active.
void readAsChoice(Gtk::ToggleButton& button);

}  // namespace orvo::AccessibleState
