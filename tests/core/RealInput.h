#pragma once

#include <initializer_list>
#include <memory>

#include <gtkmm.h>

namespace orvo::test {

// Keeps the pointer to this test process while it lives: other test
// processes on the display wait before moving it. For tests that check
// what the pointer's place shows (hover), which another process's click
// elsewhere would undo.
class InputHold {
  public:
    InputHold();
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

  private:
    struct Lock;
    std::unique_ptr<Lock> lock_;
};

// Clicks the middle of a widget with the primary button through the X
// server's test extension, holding Control when asked, so the click reaches
// the widget as real input (pages cannot fake modifier keys with scripted
// events). Returns false when the display offers no such extension, or
// when the click never went through. It returns once the server has handed
// the click on (a window manager may hold it back a while), so that what is
// typed next comes after it.
bool realClick(Gtk::Widget& widget, bool control);

// Clicks with the primary button at the middle of a widget offset by
// (dx, dy), as real input.
bool realClickAt(Gtk::Widget& widget, int dx, int dy);

// Presses the primary button in the middle of a widget, moves the pointer
// by (dx, dy) in small steps and releases it, as real input.
bool realDrag(Gtk::Widget& widget, int dx, int dy);
// Moves the pointer to the middle of a widget, offset by (dx, dy), without
// clicking.
bool realPointerOver(Gtk::Widget& widget, int dx = 0, int dy = 0);
// Clicks the middle of a widget `count` times in quick succession with the
// given button (1 primary, 3 secondary), as one multiple click.
bool realClicks(Gtk::Widget& widget, unsigned int button, int count);
// The same at the middle of the widget offset by (dx, dy).
bool realClicksAt(Gtk::Widget& widget, unsigned int button, int count, int dx, int dy);

// Moves the pointer to the middle of a widget without pressing anything, as
// a user's hovering would.
bool realPointerMove(Gtk::Widget& widget);
// Clicks the primary button where the pointer is, without moving it, after
// lifting the window of `widget` above the others: a hand that stays still.
bool realClickInPlace(Gtk::Widget& widget);

// Types one key (an X keysym) with Control held when asked into whatever has
// the keyboard focus in the window of `widget`, after lifting that window
// above the others (and, under a window manager, having it activate the
// window, as a user's click on it in a taskbar would).
bool realKey(Gtk::Widget& widget, unsigned int keysym, bool control);
// The same with the given modifier keys (X keysyms such as XK_Alt_L) held
// down in order while the key is typed.
bool realKey(Gtk::Widget& widget, unsigned int keysym, std::initializer_list<unsigned int> modifiers);

// Whether a window manager manages the screen of `display`, by the mark
// desktop window managers leave on the root window. Under one, the real
// input above asks it to lift and activate windows, as pagers do.
bool windowManagerRuns(GdkDisplay* display);

}  // namespace orvo::test
