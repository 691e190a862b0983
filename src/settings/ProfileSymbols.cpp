/*
 * Looks up the icon for a profile's symbol and, when SymbolIcons answers with an empty name, looks
 * up "person.fill" instead, with or without a pixel size.
 */
#include "settings/ProfileSymbols.h"

#include "platform/SymbolIcons.h"

namespace orvo::ProfileSymbols {

std::string iconName(std::string_view symbol) {
    std::string name = SymbolIcons::iconName(symbol);
    return name.empty() ? SymbolIcons::iconName("person.fill") : name;
}

std::string iconName(std::string_view symbol, int pixelSize) {
    std::string name = SymbolIcons::iconName(symbol, pixelSize);
    return name.empty() ? SymbolIcons::iconName("person.fill", pixelSize) : name;
}

}  // namespace orvo::ProfileSymbols
