#pragma once

#include <string>
#include <string_view>

namespace orvo::ProfileSymbols {

// The icon that shows a profile's symbol; a symbol with no icon of its own
// shows the person icon.
std::string iconName(std::string_view symbol);

// The same, for a symbol shown at pixelSize (see SymbolIcons).
std::string iconName(std::string_view symbol, int pixelSize);

}  // namespace orvo::ProfileSymbols
