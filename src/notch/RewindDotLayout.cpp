/*
 * Maps dot indexes to boxes on a grid with a pitch of 14 points, and points back to indexes.
 * Lines, places and hits all rest on perLine(), so they agree when given the same width.
 */
#include "notch/RewindDotLayout.h"

#include <algorithm>
#include <cmath>

namespace orvo::RewindDotLayout {

int perLine(double width) {
    // The last box needs no gap after it, so one is added to the width: 52 gives 56 / 14 = 4
    // boxes.
    return std::max(1, static_cast<int>(std::floor((width + gap) / (box + gap))));
}

int lines(int count, double width) {
    if (count <= 0)
        return 0;
    const int each = perLine(width);
    return (count + each - 1) / each;
}

double height(int count, double width) {
    const int n = lines(count, width);
    return n == 0 ? 0.0 : n * box + (n - 1) * gap;
}

Place place(int index, double width) {
    const int each = perLine(width);
    return {(index % each) * (box + gap), (index / each) * (box + gap)};
}

std::optional<int> dotAt(double x, double y, int count, double width) {
    if (x < 0 || y < 0)
        return std::nullopt;
    const double pitch = box + gap;
    const int column = static_cast<int>(std::floor(x / pitch));
    const int line = static_cast<int>(std::floor(y / pitch));
    // Without the column test, a point right of the last box would count as a dot of the next
    // line.
    if (x - column * pitch >= box || y - line * pitch >= box || column >= perLine(width))
        return std::nullopt;
    const int index = line * perLine(width) + column;
    if (index >= count)
        return std::nullopt;
    return index;
}

}  // namespace orvo::RewindDotLayout
