#pragma once

#include <string>
#include <vector>

// The buttons of the small windows' title bars: they can only be closed.
namespace orvo::WindowButtons {

// The user's decoration layout ("icon:minimize,maximize,close" and the like)
// with every button but close left out, each side kept where it was.
std::string closeOnly(const std::string& layout);

// closeOnly() of the layout the desktop's settings give now.
std::string closeOnlyLayout();

// The window buttons a decoration layout puts at each end of a title bar,
// in order: "minimize", "maximize" and "close", the layout's other items
// (the icon, the menu) left out. Without a colon every button leads.
struct Ends {
    std::vector<std::string> leading;
    std::vector<std::string> trailing;
    bool operator==(const Ends&) const = default;
};
Ends ends(const std::string& layout);

}  // namespace orvo::WindowButtons
