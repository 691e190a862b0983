#pragma once

#include <cstdint>
#include <string>

namespace orvo {

// An sRGB colour with 8-bit components and an opacity from 0 to 1.
struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    double alpha = 1.0;

    bool operator==(const Color&) const = default;

    // "#RRGGBB", upper-case; the opacity is left out.
    std::string hex() const {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string out = "#";
        for (std::uint8_t c : {red, green, blue}) {
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0xF]);
        }
        return out;
    }

    // The text colour on an accent fill (the prominent pill, the active icon
    // button); not the same colour as the ink token of the design kit.
    static const Color ink;
};

inline constexpr Color Color::ink{4, 18, 31};

}  // namespace orvo
