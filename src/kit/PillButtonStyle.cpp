/*
 * Chooses weight, text colour and fill for each kind of pill; only the prominent one uses the
 * accent.
 */
#include "kit/PillButtonStyle.h"

namespace orvo {

PillButtonStyle::Look PillButtonStyle::look(Color accent) const {
    constexpr Color white{255, 255, 255};
    switch (kind) {
        case Kind::prominent:
            return {600, Color::ink, accent, 1.0};
        case Kind::plain:
            return {500, white, white, 0.09};
        case Kind::quiet:
            // At zero opacity the white fill doesn't show.
            return {500, white, white, 0.0};
    }
    return {500, white, white, 0.0};
}

}  // namespace orvo
