#pragma once

#include <string>
#include <string_view>

namespace orvo::SymbolIcons {

// The freedesktop symbolic icon name that stands for a system symbol name such
// as "arrow.left"; none (empty) when the table has no entry for it. Once a
// display is open, the first call also makes the program's own icons known to
// that display's icon theme.
std::string iconName(std::string_view symbol);

}  // namespace orvo::SymbolIcons
