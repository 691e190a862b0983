#pragma once

#include "platform/Color.h"

namespace orvo {

// The look of the circular icon button: a `size` x `size` circle, filled with
// the accent while `active`.
struct IconButtonStyle {
    bool active = false;
    double size = 0;  // the side of the square frame, in points

    struct Look {
        Color text;
        double textOpacity;
        Color fill;
        double fillOpacity;
    };
    Look look(Color accent) const;

    static constexpr double fontSize = 13;
    static constexpr int fontWeight = 600;
    static constexpr double pressedScale = 0.88;
};

}  // namespace orvo
