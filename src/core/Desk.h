#pragma once

#include "platform/Color.h"

// The colour tokens of the design kit, each an sRGB colour at full opacity.
namespace orvo::Desk {

inline constexpr Color paper{245, 246, 248};  // light page ground
inline constexpr Color ink{18, 19, 22};       // dark text and hover tints on light grounds
inline constexpr Color muted{95, 99, 107};    // secondary text
inline constexpr Color faint{138, 142, 150};  // tertiary text, idle icons
inline constexpr Color line{230, 232, 235};   // hairlines and strokes
inline constexpr Color blue{31, 111, 209};    // link and count accents
inline constexpr Color black{11, 12, 15};     // the notch fill and dark panels
inline constexpr Color sky{92, 178, 255};     // the default accent, progress rings and highlights

}  // namespace orvo::Desk
