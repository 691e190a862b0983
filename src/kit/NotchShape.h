#pragma once

#include "kit/Path.h"

namespace orvo {

// The outline of the address notch: a tab hanging from a top edge, full width
// at the top, narrowed by a concave ear on each side to a body with rounded
// bottom corners. Only `bottomRadius` is meant to be animated (a view springs
// it and asks for the path again); a change of `ear` takes effect at once.
struct NotchShape {
    double bottomRadius = 0;
    double ear = 0;

    // The radius actually drawn: limited by half the body width and half
    // the height, and never negative.
    double cornerRadius(double width, double height) const;

    // The outline for a width x height rectangle whose top-left corner is
    // the origin.
    Path path(double width, double height) const;
};

}  // namespace orvo
