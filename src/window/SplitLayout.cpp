#include "window/SplitLayout.h"

#include <algorithm>

namespace orvo {

SplitLayout SplitLayout::make(double width, double fraction) {
    SplitLayout layout;
    const double row = std::max(width, 0.0);
    layout.divider = std::min(dividerWidth, row);
    const double usable = row - layout.divider;
    double left = std::max(usable * fraction, minimumPane);
    // The upper bound goes last, so below two minimum panes the right one
    // keeps its minimum; the floor at zero stops the left one from going
    // negative in a very narrow window.
    left = std::min(left, usable - minimumPane);
    layout.left = std::max(left, 0.0);
    layout.right = usable - layout.left;
    return layout;
}

double SplitLayout::fractionAt(double x, double width) {
    if (width <= 0)
        return 0.5;
    return std::clamp(x / width, minimumFraction, maximumFraction);
}

}  // namespace orvo
