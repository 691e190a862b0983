#pragma once

#include <string>

#include <gdkmm/display.h>

// The design kit's style sheet: the colour tokens as named CSS colours
// (`desk_paper`, ..., `color_ink`) for style sheets of the views, and the
// rules of the two button looks. Installed once per display.
namespace orvo::DeskStyle {

std::string css();

// Adds the style sheet to the display, once; later calls do nothing.
void install(const Glib::RefPtr<Gdk::Display>& display);

}  // namespace orvo::DeskStyle
