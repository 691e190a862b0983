#pragma once

#include <array>

#include "kit/Mood.h"

namespace orvo {

// One dot of the face: painted in the accent colour or in white, at an
// opacity. A dark dot is white at `DotCell::offOpacity`.
struct DotCell {
    bool accent = false;
    double opacity = 0.07;

    static constexpr double offOpacity = 0.07;
    bool operator==(const DotCell&) const = default;
};

// The face as a pure function of its mood and the moment, so that every face
// on screen shows the same expression in the same phase and nothing has to
// be kept between frames.
namespace DotFaceModel {

inline constexpr int rows = 11;
inline constexpr int columns = 13;
inline constexpr int count = rows * columns;

using Cells = std::array<DotCell, count>;

// The dots row by row from the top, each row left to right. `t` is the face
// clock in ticks (nine a second); `reveal` is the radius of the revealed
// disc in dot pitches, or infinity when nothing is being revealed.
Cells cells(Mood mood, double t, int lookX, double reveal);

}  // namespace DotFaceModel

}  // namespace orvo
