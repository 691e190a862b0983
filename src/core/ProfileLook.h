#pragma once

#include <array>
#include <string_view>

#include "platform/Color.h"

namespace orvo {

// The look of one profile colour: the colour itself, the pale tint of the
// profile's window ground and a dark shade of the same hue.
struct ProfileLook {
    std::string_view name;
    Color color;
    Color frame;
    Color deep;

    bool operator==(const ProfileLook&) const = default;

    // A symbol offered for profiles, with lower-case keywords separated by
    // single blanks for the editor's symbol search, and the name of what it
    // shows, for its tooltip and what a screen reader reads.
    struct Icon {
        std::string_view symbol;
        std::string_view keywords;
        std::string_view name;
    };

    // The twelve looks, indexed by Profile::color.
    static const std::array<ProfileLook, 12>& all();
    // The 102 symbols offered for profiles, in the order the editor shows them.
    static const std::array<Icon, 102>& icons();
    // The name of what a symbol of the catalogue shows ("Wrench and
    // screwdriver"); the symbol itself for one not in it.
    static std::string_view iconName(std::string_view symbol);
};

}  // namespace orvo
