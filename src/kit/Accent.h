#pragma once

#include <optional>

#include <gtkmm/widget.h>

#include "platform/Color.h"

// The accent colour as an inherited value of the widget tree: a widget may
// set it for itself and everything inside it; a widget reads the value set on
// its nearest ancestor (itself included), else the default accent.
namespace orvo::Accent {

// The default accent (the sky token).
Color standard();

Color of(const Gtk::Widget& widget);

// Sets the accent for the widget's subtree and redraws the subtree; none
// removes the widget's own setting so it inherits again.
void set(Gtk::Widget& widget, std::optional<Color> accent);

}  // namespace orvo::Accent
