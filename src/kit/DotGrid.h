#pragma once

#include <vector>

#include <gtk/gtk.h>

#include "kit/Affine.h"
#include "platform/Color.h"

// The fine grid of 2-point dots shared by the dotted paper and the window
// ground: centres every 20 points, the first row and column 10 points in,
// and only where the centre lies strictly inside the area.
namespace orvo::DotGrid {

inline constexpr double spacing = 20;
inline constexpr double inset = 10;
inline constexpr double diameter = 2;

std::vector<Point> centres(double width, double height);

// The grid over an area of the snapshot from its origin: a flat node of the
// ground colour and, over it, one cell of the grid repeated. Only one cell is
// ever drawn into memory, however large the area, so a window-sized ground
// costs no window-sized picture.
void append(GtkSnapshot* snapshot, int width, int height, Color ground, Color dot, double dotOpacity);

}  // namespace orvo::DotGrid
