#pragma once

#include <string>
#include <string_view>

namespace orvo::SymbolIcons {

// Registers the resources that hold the program's own icons, so that an icon
// theme looking in their folder finds them from its first reading of it.
// Needs no display.
void registerOwnIcons();

// Makes the program's own icons known to the icon theme of the open display,
// once; iconName() does it too. Where the theme already looks in their
// folder (an application whose resources are ours adds it) and they were
// registered before, the theme is left alone, as each change to it restyles
// every window.
void addOwnIcons();

// The freedesktop symbolic icon name that stands for a system symbol name such
// as "arrow.left"; none (empty) when the table has no entry for it. Once a
// display is open, the first call also makes the program's own icons known to
// that display's icon theme.
std::string iconName(std::string_view symbol);

// The icon for a symbol shown at pixelSize (its -gtk-icon-size or pixel
// size): one bundled as a picture drawn at exactly that size when there is
// one and the display's scale is 1, else iconName(symbol). The pictures keep
// the SVG renderer out of a start; sizes without one look the same either way.
std::string iconName(std::string_view symbol, int pixelSize);

}  // namespace orvo::SymbolIcons
