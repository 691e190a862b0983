#pragma once

#include <gtkmm.h>

namespace orvo::test {

// Clicks the middle of a widget with the primary button through the X
// server's test extension, holding Control when asked, so the click reaches
// the widget as real input (pages cannot fake modifier keys with scripted
// events). Returns false when the display offers no such extension.
bool realClick(Gtk::Widget& widget, bool control);

// Types one key (an X keysym such as XK_Return) with the pointer over the
// widget's window, holding Control when asked, so the key reaches the widget
// that has the keyboard focus there as real input. Returns false when the
// display offers no such extension.
bool realKey(Gtk::Widget& widget, unsigned long keysym, bool control);

}  // namespace orvo::test
