#pragma once

#include <gtkmm.h>

namespace orvo::test {

// Clicks the middle of a widget with the primary button through the X
// server's test extension, holding Control when asked, so the click reaches
// the widget as real input (pages cannot fake modifier keys with scripted
// events). Returns false when the display offers no such extension.
bool realClick(Gtk::Widget& widget, bool control);

// Moves the pointer to the middle of a widget through the same extension,
// without pressing anything, as a user's hovering would.
bool realPointerMove(Gtk::Widget& widget);

}  // namespace orvo::test
