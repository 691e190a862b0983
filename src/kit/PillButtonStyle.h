#pragma once

#include "platform/Color.h"

namespace orvo {

// The look of the pill button: a 30-point capsule with a 13-point label.
// The fill of a prominent pill is the accent of the widget tree, which is
// why the look is computed for an accent.
struct PillButtonStyle {
    enum class Kind { prominent, plain, quiet };
    Kind kind = Kind::plain;

    struct Look {
        int fontWeight;  // CSS weight
        Color text;
        Color fill;
        double fillOpacity;
    };
    Look look(Color accent) const;

    static constexpr double fontSize = 13;
    static constexpr double height = 30;
    static constexpr double horizontalPadding = 14;
    static constexpr double pressedScale = 0.92;
};

}  // namespace orvo
