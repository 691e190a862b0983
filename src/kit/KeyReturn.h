#pragma once

#include <gtk/gtk.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/window.h>
#include <sigc++/sigc++.h>

namespace orvo {

// Where the keys go when something opened over a window closes: a popover,
// a menu, a dialog or another window. One rule for all of them, however
// they were opened (a key, a menu item, a button): the keys go back to the
// widget of the window that had them before it opened, or, when that widget
// has gone or no longer shows, to what the window shows (its fallback).
//
// GTK moves the keys into a popover as it opens and, as it closes, leaves
// them on the popover's hidden item or on the button it hung from; a window
// shown over another one leaves that one's keys wherever they were when it
// took them, a hidden popover's item included. Keys with a hidden focus
// reach nothing in the window, its own shortcuts included.
namespace KeyReturn {

// Keeps the rule in `window`: every popover that takes its keys hands them
// back when it closes. `fallback` gives the keys to what the window shows
// when the widget that had them is gone; without one (an empty slot, or one
// whose object has gone) GTK's first focusable widget takes them. Keeping it
// again replaces the fallback. The pointer's rule comes with it: a closed
// popover leaves nothing the pointer can be taken to be in
// (PopoverSurface::releaseOnClose).
void keep(Gtk::Window& window, sigc::slot<void()> fallback = {});

// `child`, shown over `parent`, hands the keys back to the widget of
// `parent` that had them when it was shown, once it hides or goes; where
// the child had the keys, the parent is brought to the front first. Called
// again (a shared window shown over another window) it takes the new parent.
void returnTo(GtkWindow* child, GtkWindow* parent);
// The same for a dialog the desktop shows for us (a file chooser), which is
// no window of ours: show it only after this call.
void returnTo(GtkNativeDialog* child, GtkWindow* parent);

// A click on `button` opens its menu without taking the keys first, so that
// the keys go back to where they were when the menu closes, as they do when
// its key opened it.
void leaveKeysOnClick(Gtk::MenuButton& button);

}  // namespace KeyReturn

}  // namespace orvo
