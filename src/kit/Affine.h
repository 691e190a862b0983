#pragma once

#include <cmath>
#include <numbers>

#include "kit/Point.h"

namespace orvo {

// A 2-D affine transform in screen coordinates (y grows downwards, so a
// positive angle turns clockwise on screen). `then` composes in reading
// order: a.then(b) applies a first.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    static Affine scaling(double s) { return {s, 0, 0, s, 0, 0}; }
    static Affine rotation(double degrees) {
        const double r = degrees * std::numbers::pi / 180.0;
        return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
    }
    static Affine rotation(double degrees, Point about) {
        return translation(-about.x, -about.y).then(rotation(degrees)).then(translation(about.x, about.y));
    }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

    Affine then(const Affine& o) const {
        return {o.a * a + o.c * b, o.b * a + o.d * b,          o.a * c + o.c * d,
                o.b * c + o.d * d, o.a * tx + o.c * ty + o.tx, o.b * tx + o.d * ty + o.ty};
    }
};

}  // namespace orvo
