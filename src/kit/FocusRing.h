#pragma once

#include <gtkmm/window.h>

namespace orvo {

// Whether a window shows where its keys are: its focus-visible state, which
// every focus ring follows. The rings show while the keys are what the user
// moves the focus with, and go once the pointer takes over.
//
// GTK shows them only when the focus changed between a key's press and its
// release, and hides them three seconds after they last showed, keys or no
// keys. So a page that hands the keys out of itself after the Tab's release
// (its answer comes from another process) leaves the next control without a
// ring, and anyone slower than three seconds between two keys, as with a
// screen reader reading out each control, loses the ring under way.
namespace FocusRing {

// Keeps the rule in `window`: a focus moved after a key shows the ring, and
// the ring stays until a pointer button or a touch is pressed in the window.
void keep(Gtk::Window& window);

}  // namespace FocusRing

}  // namespace orvo
