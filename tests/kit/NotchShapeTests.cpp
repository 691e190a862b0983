/*
 * Checks the outline of a notch, a shape hanging from the top edge with a curved ear at each side,
 * without any window. The parameterised cases pin how the corner radius is limited. The other
 * tests read the path's elements by index, so they rest on its order: down the left side, along
 * the bottom, up the right side.
 */
#include <gtest/gtest.h>

#include "kit/NotchShape.h"

using namespace orvo;
using Verb = Path::Verb;

namespace {

struct RadiusCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    double width, height, bottomRadius, ear;
    double expected;
};

class NotchRadius : public testing::TestWithParam<RadiusCase> {};

TEST_P(NotchRadius, IsLimitedByBodyWidthAndHeightAndNeverNegative) {
    const auto& c = GetParam();
    const NotchShape shape{c.bottomRadius, c.ear};
    EXPECT_DOUBLE_EQ(shape.cornerRadius(c.width, c.height), c.expected);
}

// The result is the least of the asked radius, half the body (width less both ears) and half the
// height, but at least 0. For "halfTheBody" that is (100 - 2 * 10) / 2 = 40, below both 100 and
// 200 / 2.
INSTANTIATE_TEST_SUITE_P(Cases,
                         NotchRadius,
                         testing::Values(RadiusCase{"asked", 200, 40, 12, 10, 12},
                                         RadiusCase{"narrowerThanTwoEars", 10, 40, 12, 10, 0},
                                         RadiusCase{"negativeRadius", 200, 40, -5, 10, 0},
                                         RadiusCase{"zeroHeight", 200, 0, 12, 10, 0},
                                         RadiusCase{"halfTheBody", 100, 200, 100, 10, 40},
                                         RadiusCase{"halfTheHeight", 300, 30, 50, 10, 15},
                                         RadiusCase{"noEar", 60, 100, 50, 0, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NotchShape, OutlineHangsFromTheTopEdgeThroughTwoEars) {
    const Path p = NotchShape{12, 10}.path(200, 40);
    // How far the curve's control points lie from the corner: 5.4 here, so they are at (10, 34.6)
    // and (15.4, 40).
    const double k = 0.45 * 12;
    const std::vector<Path::Element> expected{
        {Verb::move, {Point{0, 0}}},
        {Verb::quad, {Point{10, 0}, Point{10, 10}}},
        {Verb::line, {Point{10, 28}}},
        {Verb::cubic, {Point{10, 40 - k}, Point{10 + k, 40}, Point{22, 40}}},
        {Verb::line, {Point{178, 40}}},
        {Verb::cubic, {Point{190 - k, 40}, Point{190, 40 - k}, Point{190, 28}}},
        {Verb::line, {Point{190, 10}}},
        {Verb::quad, {Point{190, 0}, Point{200, 0}}},
        {Verb::close, {}},
    };
    // Stops here on a mismatch, since the loop indexes both lists by the expected size.
    ASSERT_EQ(p.elements().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(p.elements()[i].verb, expected[i].verb) << i;
        // All three points are compared, so slots a verb doesn't use must hold default values too.
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(p.elements()[i].points[j].x, expected[i].points[j].x, 1e-9) << i << "." << j;
            EXPECT_NEAR(p.elements()[i].points[j].y, expected[i].points[j].y, 1e-9) << i << "." << j;
        }
    }
}

TEST(NotchShape, TooNarrowGivesSquareCornersAndCrossingSidesWithoutFailing) {
    // W < 2e: the body has negative width, the corners are square.
    const Path p = NotchShape{12, 10}.path(10, 40);
    const auto& e = p.elements();
    ASSERT_EQ(e.size(), 9u);
    // Square corners: the corner curves start, bend and end on the corner.
    EXPECT_EQ(e[3].points[0], (Point{10, 40}));
    EXPECT_EQ(e[3].points[2], (Point{10, 40}));
    // The left side runs at x = e = 10, the right side at x = W - e = 0.
    EXPECT_EQ(e[2].points[0].x, 10);
    EXPECT_EQ(e[6].points[0].x, 0);
}

TEST(NotchShape, OnlyTheBottomRadiusMovesTheCornersBetweenTwoRadii) {
    // A view springs `bottomRadius` from 20 to 30; every step in between
    // draws corners of that radius, while `ear` stays where it is set.
    for (double radius : {20.0, 22.5, 25.0, 27.5, 30.0}) {
        // The limits at this size are 40 by height and 142 by width, so no radius here is cut. At
        // 22.5 the left side ends at y = 57.5 and the corner at x = 30.5.
        const Path p = NotchShape{radius, 8}.path(300, 80);
        EXPECT_DOUBLE_EQ(p.elements()[2].points[0].y, 80 - radius);
        EXPECT_DOUBLE_EQ(p.elements()[3].points[2].x, 8 + radius);
        EXPECT_DOUBLE_EQ(p.elements()[1].points[1].x, 8);
    }
}

}  // namespace
