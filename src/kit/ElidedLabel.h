#pragma once

#include <gtkmm/label.h>

namespace orvo {

// Makes `label` show stored text (a profile's, a group's or a bookmark's
// name) on one line, cut with an ellipsis at its end where it runs out of
// room. Its natural width stops at `widthChars` characters: without that
// bound an elided label still asks for its whole text's width, so a long
// name would widen the row, the popover or the window that holds it, and
// lay out all of its text on every measure.
void elideStoredText(Gtk::Label& label, int widthChars);

}  // namespace orvo
