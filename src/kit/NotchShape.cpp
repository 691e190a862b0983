/*
 * Turns a size and two radii into the notch's closed outline, fitting the bottom corners to the
 * body first.
 */
#include "kit/NotchShape.h"

#include <algorithm>

namespace orvo {

double NotchShape::cornerRadius(double width, double height) const {
    // With width 100, ear 10, height 30 and bottomRadius 20 the limits are 40, 20 and 15, so 15 is
    // used.
    return std::max(0.0, std::min({(width - 2 * ear) / 2, bottomRadius, height / 2}));
}

Path NotchShape::path(double width, double height) const {
    const double W = width;
    const double H = height;
    const double e = ear;
    const double r = cornerRadius(W, H);
    // Slightly squarer than a circular quarter (0.5523), which reads as a
    // softer, continuous corner.
    const double k = 0.45 * r;

    Path p;
    p.moveTo({0, 0});
    p.quadTo({e, 0}, {e, e});
    p.lineTo({e, H - r});
    p.cubicTo({e, H - k}, {e + k, H}, {e + r, H});
    p.lineTo({W - e - r, H});
    p.cubicTo({W - e - k, H}, {W - e, H - k}, {W - e, H - r});
    p.lineTo({W - e, e});
    p.quadTo({W - e, 0}, {W, 0});
    p.close();
    return p;
}

}  // namespace orvo
