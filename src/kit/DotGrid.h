#pragma once

#include <vector>

#include <cairomm/context.h>

#include "platform/Color.h"
#include "kit/Affine.h"

// The fine grid of 2-point dots shared by the dotted paper and the window
// ground: centres every 20 points, the first row and column 10 points in,
// and only where the centre lies strictly inside the area.
namespace orvo::DotGrid {

inline constexpr double spacing = 20;
inline constexpr double inset = 10;
inline constexpr double diameter = 2;

std::vector<Point> centres(double width, double height);

// Fills the area with the ground colour, then draws the dots.
void paint(const Cairo::RefPtr<Cairo::Context>& cr,
           double width,
           double height,
           Color ground,
           Color dot,
           double dotOpacity);

}  // namespace orvo::DotGrid
