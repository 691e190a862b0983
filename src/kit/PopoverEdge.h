#pragma once

#include <string>

#include <gdkmm/display.h>

// How every popover of a display meets what lies around it: the menus of
// ours, GTK's own (menu buttons, drop-downs, text fields) and the page's
// context menu, which WebKit builds as a popover in our process.
//
// GTK makes a popover's surface large enough for its box-shadow and leaves
// clear what lies outside the box: the shadow's margin, the rounded corners
// and, beside an arrow, the strip the arrow stands in. Where a compositing
// manager blends the surface with the window below, that reads as a soft
// shadow. Where none does (openbox, i3, Xfce with compositing off, a bare X
// server), the clear pixels show black: a black band around every menu. So
// while the display isn't composited, popovers draw as a plain box with a
// thin border in the kit's line colour, no shadow, square corners and no
// arrow, and every pixel of their surface is their own; once compositing
// starts they look as before.
namespace orvo::PopoverEdge {

// The rule that holds while nothing composites.
std::string css();

// Switches the display's popovers between the two looks with its
// compositing (Compositing), from now on; later calls do nothing.
void install(const Glib::RefPtr<Gdk::Display>& display);

}  // namespace orvo::PopoverEdge
