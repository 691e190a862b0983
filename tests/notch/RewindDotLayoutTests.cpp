#include <gtest/gtest.h>

#include "notch/RewindDotLayout.h"

using namespace orvo;

namespace {

// The panel is 340 points wide with 14 points of margin on each side.
constexpr double panelWidth = 312;

TEST(RewindDotLayout, FortyDotsWrapOntoASecondLineInsideThePanel) {
    EXPECT_EQ(RewindDotLayout::perLine(panelWidth), 22) << "22 boxes and 21 gaps make 304 points";
    const struct {
        int count;
        int lines;
        double height;
    } cases[] = {{0, 0, 0}, {1, 1, 10}, {22, 1, 10}, {23, 2, 24}, {40, 2, 24}, {44, 2, 24}, {45, 3, 38}};
    for (const auto& c : cases) {
        EXPECT_EQ(RewindDotLayout::lines(c.count, panelWidth), c.lines) << c.count;
        EXPECT_EQ(RewindDotLayout::height(c.count, panelWidth), c.height) << c.count;
    }
    // Every box of forty lies inside the panel's width.
    for (int i = 0; i < 40; ++i)
        EXPECT_LE(RewindDotLayout::place(i, panelWidth).x + RewindDotLayout::box, panelWidth) << i;
}

TEST(RewindDotLayout, DotsRunLeftToRightThenDownAtTheSameSizes) {
    using Place = RewindDotLayout::Place;
    EXPECT_EQ(RewindDotLayout::place(0, panelWidth), (Place{0, 0}));
    EXPECT_EQ(RewindDotLayout::place(1, panelWidth), (Place{14, 0}));
    EXPECT_EQ(RewindDotLayout::place(21, panelWidth), (Place{294, 0}));
    EXPECT_EQ(RewindDotLayout::place(22, panelWidth), (Place{0, 14}));
    EXPECT_EQ(RewindDotLayout::place(39, panelWidth), (Place{238, 14}));
    // A narrow width still holds one dot a line.
    EXPECT_EQ(RewindDotLayout::perLine(5), 1);
    EXPECT_EQ(RewindDotLayout::place(2, 5), (Place{0, 28}));
}

TEST(RewindDotLayout, OnlyTheBoxesTakeThePointer) {
    const struct {
        double x, y;
        std::optional<int> dot;
    } cases[] = {
        {0, 0, 0},
        {9.9, 9.9, 0},
        {10, 5, std::nullopt},  // the gap after the first box
        {13.9, 5, std::nullopt},
        {14, 5, 1},
        {5, 10.5, std::nullopt},  // between the lines
        {5, 14, 22},
        {243, 20, 39},
        {257, 20, std::nullopt},  // past the last dot
        {-1, 5, std::nullopt},
        {310, 5, std::nullopt},  // beyond the last box of a line
    };
    for (const auto& c : cases)
        EXPECT_EQ(RewindDotLayout::dotAt(c.x, c.y, 40, panelWidth), c.dot) << c.x << ", " << c.y;
}

}  // namespace
