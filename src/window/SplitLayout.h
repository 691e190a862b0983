#pragma once

namespace orvo {

// The widths of two pages side by side with the divider between them, for
// a row of width W and the left page's share `fraction`.
struct SplitLayout {
    static constexpr double dividerWidth = 14;
    static constexpr double minimumPane = 260;
    static constexpr double minimumFraction = 0.2;
    static constexpr double maximumFraction = 0.8;

    double left = 0;
    double divider = 0;
    double right = 0;

    // Each page keeps at least 260 wide while the row allows it; when it
    // cannot hold two such pages the right one keeps 260 and the left one
    // shrinks, down to nothing once the row is narrower than 274. No width
    // is ever negative and the three always add up to `width`.
    static SplitLayout make(double width, double fraction);

    // The share that puts the divider near `x` (in the row's coordinates),
    // kept between 0.2 and 0.8. The divider's centre then lands at
    // T * fraction + 7, a little off the pointer, as T is the row less the
    // divider.
    static double fractionAt(double x, double width);

    bool operator==(const SplitLayout&) const = default;
};

}  // namespace orvo
