#pragma once

#include <optional>

namespace orvo {

// Where the rewind view puts its dots: 10-point boxes 4 points apart, oldest
// first, left to right; a line holds as many as fit the width and the rest
// go on further lines below, 4 points apart as well.
namespace RewindDotLayout {

inline constexpr double box = 10.0;
inline constexpr double gap = 4.0;
inline constexpr double restingDiameter = 6.0;
inline constexpr double hoveredDiameter = 10.0;

struct Place {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Place&) const = default;
};

// How many boxes one line of `width` holds; always at least one.
int perLine(double width);
// The lines `count` dots take; none without dots.
int lines(int count, double width);
// The height of those lines.
double height(int count, double width);
// The top-left corner of the box of dot `index`.
Place place(int index, double width);
// The dot whose box holds the point, if any (the gaps hold none).
std::optional<int> dotAt(double x, double y, int count, double width);

}  // namespace RewindDotLayout

}  // namespace orvo
