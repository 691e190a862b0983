#pragma once

#include <gtkmm.h>

namespace orvo::test {

// Clicks the middle of a widget with the primary button through the X
// server's test extension, holding Control when asked, so the click reaches
// the widget as real input (pages cannot fake modifier keys with scripted
// events). Returns false when the display offers no such extension.
bool realClick(Gtk::Widget& widget, bool control);

// Presses the primary button in the middle of a widget, moves the pointer
// by (dx, dy) in small steps and releases it, as real input.
bool realDrag(Gtk::Widget& widget, int dx, int dy);

// Types one key (an X keysym) with Control held when asked into whatever has
// the keyboard focus in the window of `widget`, after lifting that window
// above the others.
bool realKey(Gtk::Widget& widget, unsigned int keysym, bool control);

}  // namespace orvo::test
