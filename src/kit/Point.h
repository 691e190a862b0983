#pragma once

namespace orvo {

// A point in logical pixels; y grows downwards.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

}  // namespace orvo
