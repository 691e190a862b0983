#include "settings/ProfileSymbols.h"

#include "platform/SymbolIcons.h"

namespace orvo::ProfileSymbols {

std::string iconName(std::string_view symbol) {
    std::string name = SymbolIcons::iconName(symbol);
    return name.empty() ? SymbolIcons::iconName("person.fill") : name;
}

}  // namespace orvo::ProfileSymbols
