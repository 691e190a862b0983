#pragma once

#include <string>

// The buttons of the small windows' title bars: they can only be closed.
namespace orvo::WindowButtons {

// The user's decoration layout ("icon:minimize,maximize,close" and the like)
// with every button but close left out, each side kept where it was.
std::string closeOnly(const std::string& layout);

// closeOnly() of the layout the desktop's settings give now.
std::string closeOnlyLayout();

}  // namespace orvo::WindowButtons
