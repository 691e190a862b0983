#pragma once

#include "kit/Path.h"

namespace orvo {

// The three petals of the logo, turning around a common centre like a small
// pinwheel. The geometry lives in a 1000-unit design space scaled to the
// shorter side of the rectangle; `small` selects fuller, shorter petals.
struct BloomPetals {
    bool small = false;

    struct Constants {
        double x0;  // base point, where the petal starts and ends; centre of its twist
        double L;   // x of the two shoulders
        double W;   // reach of the control points either side of a shoulder
        double H;   // half the petal's width
        double c;   // x of the two control points next to the base
        double R;   // x of the tip
    };
    Constants constants() const;

    // Side of the square opening cut where the petals meet, in design units.
    double openingSide() const { return small ? 220 : 178; }

    // One petal along the positive x axis, in design units, untwisted.
    Path petal() const;

    // The design origin for a rectangle: the mark's optical centre sits
    // right of and below the rectangle's middle.
    static Point origin(double x, double y, double width, double height);
    static double scale(double width, double height);

    // All three petals as separate closed subpaths, for a non-zero fill.
    Path path(double x, double y, double width, double height) const;
};

}  // namespace orvo
