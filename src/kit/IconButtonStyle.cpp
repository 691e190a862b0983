/*
 * Active gives opaque accent under ink; otherwise the accent is ignored for translucent white.
 */
#include "kit/IconButtonStyle.h"

namespace orvo {

IconButtonStyle::Look IconButtonStyle::look(Color accent) const {
    constexpr Color white{255, 255, 255};
    if (active)
        return {Color::ink, 1.0, accent, 1.0};
    return {white, 0.8, white, 0.07};
}

}  // namespace orvo
