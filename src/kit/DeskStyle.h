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

// Adds a view's own style sheet to the default display once per `name`, at
// the same priority as the kit's sheet; later calls with that name do
// nothing. Views call it from their constructors.
void addSheet(const std::string& name, const std::string& css);

// A view's sheet with the words SKY and BLACK replaced by those tokens'
// colours: named colours of one style sheet are not seen by another.
std::string withTokens(std::string css);

}  // namespace orvo::DeskStyle
