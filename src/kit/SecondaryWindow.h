#pragma once

#include <gtkmm/window.h>

namespace orvo {

// What the application's windows beside the browser windows (settings,
// import, first run, about, the profile editor) share: each closes with Escape and, shown from a
// browser window, stays attached to it, above it and placed by it.
namespace SecondaryWindow {

// Makes Escape close the window (hiding it, when it hides on close).
void closeWithEscape(Gtk::Window& window);

// Attaches the window to `parent` (none leaves it on its own), unless it
// would be attached to itself; when it closes, the keys go back to where
// they were in `parent` (see KeyReturn).
void attachTo(Gtk::Window& window, Gtk::Window* parent);

}  // namespace SecondaryWindow

}  // namespace orvo
