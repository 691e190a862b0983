/*
 * Checks the numbers behind the look of the interface: springs, button colours, fades, the dot
 * grid, the window frame, the petal mark and the dot face. Nothing is drawn; each test calls
 * functions that return values or paths and compares them with figures worked out separately.
 * Times are passed in as arguments where a result depends on them, so the tests need no waiting.
 */
#include <chrono>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "core/Desk.h"
#include "kit/BloomPetals.h"
#include "kit/BlurFade.h"
#include "window/BrowserFrame.h"
#include "kit/DotFaceView.h"
#include "kit/DotGrid.h"
#include "kit/IconButtonStyle.h"
#include "kit/Motion.h"
#include "kit/PillButtonStyle.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

struct SpringCase {
    const char* name;
    Spring spring;
    double dampingRatio;
    double stiffness;
};

class MotionSprings : public testing::TestWithParam<SpringCase> {};

// With a mass of 1 the stiffness is (2 pi / response) squared. A response of 0.42, for example,
// gives 14.96 squared, about 223.80.
TEST_P(MotionSprings, BecomeUnitMassSpringsWithTheResponseAsTheirPeriod) {
    const auto& c = GetParam();
    const auto p = c.spring.physical();
    EXPECT_DOUBLE_EQ(p.dampingRatio, c.dampingRatio);
    EXPECT_DOUBLE_EQ(p.mass, 1.0);
    // The expected stiffness is written to two decimals, so the tolerance is wide here; the period
    // below is checked far more closely.
    EXPECT_NEAR(p.stiffness, c.stiffness, 0.05);
    // The undamped period of a mass on a spring is 2 pi sqrt(m / k).
    EXPECT_NEAR(2 * std::numbers::pi * std::sqrt(p.mass / p.stiffness), c.spring.response, 1e-12);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Tokens,
                         MotionSprings,
                         testing::Values(SpringCase{"open", Motion::open, 0.74, 223.80},
                                         SpringCase{"snappy", Motion::snappy, 0.72, 385.53},
                                         SpringCase{"bouncy", Motion::bouncy, 0.55, 304.62}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColorTokens, AccentTextInkDiffersFromDeskInk) {
    EXPECT_EQ(Color::ink, (Color{4, 18, 31}));
    EXPECT_NE(Color::ink, Desk::ink);
}

TEST(PillButtonStyle, LooksOfTheThreeKinds) {
    const Color white{255, 255, 255};
    const auto prominent = PillButtonStyle{PillButtonStyle::Kind::prominent}.look(Desk::sky);
    EXPECT_EQ(prominent.fill, Desk::sky);
    EXPECT_EQ(prominent.fillOpacity, 1.0);
    EXPECT_EQ(prominent.text, Color::ink);
    EXPECT_EQ(prominent.fontWeight, 600);

    const auto plain = PillButtonStyle{PillButtonStyle::Kind::plain}.look(Desk::sky);
    // Plain differs from prominent in that it ignores the accent: the sky passed in does not
    // appear, and the fill is white at a low opacity.
    EXPECT_EQ(plain.fill, white);
    EXPECT_EQ(plain.fillOpacity, 0.09);
    EXPECT_EQ(plain.text, white);
    EXPECT_EQ(plain.fontWeight, 500);

    const auto quiet = PillButtonStyle{PillButtonStyle::Kind::quiet}.look(Desk::blue);
    // A quiet button shows no fill at all, so its fill colour does not matter and is not checked.
    EXPECT_EQ(quiet.fillOpacity, 0.0);
    EXPECT_EQ(quiet.text, white);
    EXPECT_EQ(quiet.fontWeight, 500);

    // The prominent fill follows the accent it is drawn with.
    EXPECT_EQ(PillButtonStyle{PillButtonStyle::Kind::prominent}.look(Desk::blue).fill, Desk::blue);
}

TEST(IconButtonStyle, ActiveTakesTheAccentAndInactiveAFaintWhite) {
    // Both states are given the same accent, so the difference in the result comes from the active
    // flag alone.
    const auto active = IconButtonStyle{true, 28}.look(Desk::blue);
    EXPECT_EQ(active.fill, Desk::blue);
    EXPECT_EQ(active.fillOpacity, 1.0);
    EXPECT_EQ(active.text, Color::ink);
    const auto idle = IconButtonStyle{false, 28}.look(Desk::blue);
    EXPECT_EQ(idle.fill, (Color{255, 255, 255}));
    EXPECT_EQ(idle.fillOpacity, 0.07);
    EXPECT_EQ(idle.textOpacity, 0.8);
}

TEST(BlurFade, AnyPositiveRadiusHidesCompletely) {
    EXPECT_EQ(BlurFade{0}.opacity(), 1.0);
    EXPECT_EQ(BlurFade{0}.blur(), 0.0);
    // Opacity is a switch, not a ramp: a radius of 0.5 already hides the content, while the blur
    // keeps the radius it was given.
    EXPECT_EQ(BlurFade{0.5}.opacity(), 0.0);
    EXPECT_EQ(BlurFade{0.5}.blur(), 0.5);
    EXPECT_EQ(BlurFade{10}.opacity(), 0.0);
}

TEST(BlurFade, TransitionRunsFromBlurredSmallAndHiddenToSharpAndWhole) {
    const auto hidden = BlurFade::transition(0);
    EXPECT_EQ(hidden.blur, 10);
    EXPECT_EQ(hidden.opacity, 0);
    EXPECT_DOUBLE_EQ(hidden.scale, 0.97);
    // Blur falls in a straight line from 10 to 0 as opacity rises from 0 to 1, so halfway gives 5
    // and 0.5.
    const auto half = BlurFade::transition(0.5);
    EXPECT_DOUBLE_EQ(half.blur, 5);
    EXPECT_DOUBLE_EQ(half.opacity, 0.5);
    const auto shown = BlurFade::transition(1);
    EXPECT_EQ(shown.blur, 0);
    EXPECT_EQ(shown.opacity, 1);
    EXPECT_DOUBLE_EQ(shown.scale, 1);
    // A bouncy spring passing its target neither sharpens past 0 nor
    // brightens past 1.
    const auto past = BlurFade::transition(1.1);
    // Without the limits, 1.1 would give a blur of 10 x (1 - 1.1) = -1 and an opacity of 1.1.
    EXPECT_EQ(past.blur, 0);
    EXPECT_EQ(past.opacity, 1);
}

struct GridCase {
    const char* name;
    double width, height;
    std::vector<Point> centres;
};

class DotGridCentres : public testing::TestWithParam<GridCase> {};

// Centres lie at 10, 30 and so on along both axes, and one counts only if it is less than the
// size. A width of 30 therefore gives just 10, and 31 gives 10 and 30. The lists are compared in
// order: along a row first, then down to the next.
TEST_P(DotGridCentres, LieOnTheTwentyPointGridStrictlyInside) {
    EXPECT_EQ(DotGrid::centres(GetParam().width, GetParam().height), GetParam().centres);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes,
    DotGridCentres,
    testing::Values(GridCase{"tenByTen", 10, 10, {}},
                    GridCase{"tallButTenHigh", 500, 10, {}},
                    GridCase{"elevenHigh", 11, 11, {{10, 10}}},
                    GridCase{"thirtyWide", 30, 11, {{10, 10}}},
                    GridCase{"thirtyOneWide", 31, 11, {{10, 10}, {30, 10}}},
                    GridCase{"thirtyOneSquare", 31, 31, {{10, 10}, {30, 10}, {10, 30}, {30, 30}}},
                    GridCase{"empty", 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BrowserFrame, PrivateWindowsIgnoreTheTint) {
    const Color tint{227, 240, 255};
    const auto normal = BrowserFrame::colours(false, tint);
    EXPECT_EQ(normal.ground, tint);
    EXPECT_EQ(normal.dot, Desk::ink);
    EXPECT_EQ(normal.dotOpacity, 0.09);
    // Two very different tints have to give the same private colours, which shows that the tint
    // has no part in them.
    for (Color anyTint : {tint, Color{255, 0, 0}}) {
        const auto dark = BrowserFrame::colours(true, anyTint);
        EXPECT_EQ(dark.ground, (Color{22, 20, 31}));
        EXPECT_EQ(dark.dot, (Color{255, 255, 255}));
        EXPECT_EQ(dark.dotOpacity, 0.06);
    }
}

// Where a point of a petal lands: twisted 22 degrees about the petal's base,
// turned about the design origin, scaled and moved, computed by hand.
Point placed(double px, double py, double x0, double turnDegrees, double s, Point origin) {
    // The first rotation is about (x0, 0): the offset from the base is turned and x0 added back,
    // so the base itself stays where it was.
    const double twist = 22 * std::numbers::pi / 180;
    const double tx = x0 + (px - x0) * std::cos(twist) - py * std::sin(twist);
    const double ty = (px - x0) * std::sin(twist) + py * std::cos(twist);
    // The second rotation is about the design origin, so it moves the base as well unless x0 is 0.
    // Scaling and moving come last, because the turns are made in design units.
    const double a = turnDegrees * std::numbers::pi / 180;
    return {origin.x + s * (tx * std::cos(a) - ty * std::sin(a)),
            origin.y + s * (tx * std::sin(a) + ty * std::cos(a))};
}

TEST(BloomPetals, AreCentredRightOfAndBelowTheMiddleOfTheSquare) {
    // Offered 200 x 100, the mark works in a 100-point square.
    EXPECT_DOUBLE_EQ(BloomPetals::scale(200, 100), 0.1);
    // The square sits in the middle of the offered area, around (100, 50). The centre of the
    // petals lies 1.6 to the right and 4.9 below, which at a scale of 0.1 is 16 and 49 design
    // units.
    const Point o = BloomPetals::origin(0, 0, 200, 100);
    EXPECT_NEAR(o.x, 101.6, 1e-12);
    EXPECT_NEAR(o.y, 54.9, 1e-12);
    // The opening is given in design units, 178 for the large mark and 220 for the small one, and
    // has to be scaled like the petals.
    EXPECT_NEAR(BloomPetals{false}.openingSide() * 0.1, 17.8, 1e-12);
    EXPECT_NEAR(BloomPetals{true}.openingSide() * 0.1, 22.0, 1e-12);
}

TEST(BloomPetals, ThreeTwistedPetalsAHundredAndTwentyDegreesApart) {
    for (bool small : {false, true}) {
        const BloomPetals petals{small};
        const auto k = petals.constants();
        const Path path = petals.path(0, 0, 200, 100);
        const Point o = BloomPetals::origin(0, 0, 200, 100);
        const auto& e = path.elements();
        // Three petals of six elements each. This is an ASSERT because the indices below would run
        // past the end of a shorter path.
        ASSERT_EQ(e.size(), 18u);
        // The middle petal is turned by 16 degrees and the others by 120 to either side of it: 16
        // - 120 = -104 and 16 + 120 = 136.
        const double turns[] = {-104, 16, 136};
        for (int i = 0; i < 3; ++i) {
            // Petal i starts at element 6i with its move, reaches its tip at 6i + 2 and closes at
            // 6i + 5, so the second petal uses 6, 8 and 11.
            const auto& move = e[static_cast<std::size_t>(i * 6)];
            const auto& tip = e[static_cast<std::size_t>(i * 6 + 2)];
            ASSERT_EQ(move.verb, Path::Verb::move);
            const Point base = placed(k.x0, 0, k.x0, turns[i], 0.1, o);
            EXPECT_NEAR(move.points[0].x, base.x, 1e-9) << small << i;
            EXPECT_NEAR(move.points[0].y, base.y, 1e-9) << small << i;
            // Before it is placed, the tip lies on the axis at (R, 0). It goes through the twist
            // as well, so a twist left out would show here, though not at the base.
            const Point expectedTip = placed(k.R, 0, k.x0, turns[i], 0.1, o);
            EXPECT_NEAR(tip.points[2].x, expectedTip.x, 1e-9) << small << i;
            EXPECT_NEAR(tip.points[2].y, expectedTip.y, 1e-9) << small << i;
            EXPECT_EQ(e[static_cast<std::size_t>(i * 6 + 5)].verb, Path::Verb::close);
        }
        if (small) {
            // The small petals start exactly at the design origin.
            EXPECT_NEAR(e[0].points[0].x, o.x, 1e-12);
            EXPECT_NEAR(e[0].points[0].y, o.y, 1e-12);
        }
    }
}

TEST(DotFaceView, RevealRadiusGrowsForAboutTwoSecondsThenShowsEverything) {
    const auto now = DotFaceView::Clock::now();
    // The first argument is when the reveal began, so the radius has grown for one second here.
    EXPECT_NEAR(DotFaceView::revealRadius(now - 1s, now), 6.8, 1e-9);
    EXPECT_EQ(DotFaceView::revealRadius(now, now), 0.0);
    // An infinite radius means that no dot is held back. It is also the answer for a start in the
    // future and for no start at all, so a face without a running reveal is shown whole.
    EXPECT_TRUE(std::isinf(DotFaceView::revealRadius(now - 3s, now)));
    EXPECT_TRUE(std::isinf(DotFaceView::revealRadius(now + 1s, now)));
    EXPECT_TRUE(std::isinf(DotFaceView::revealRadius(std::nullopt, now)));
}

TEST(DotFaceView, AReactionShowsOnlyUntilItsMoment) {
    const auto now = DotFaceView::Clock::now();
    const DotFaceView::Reaction reaction{Mood::surprised, now + 500ms};
    EXPECT_EQ(DotFaceView::shownMood(Mood::idle, reaction, now), Mood::surprised);
    // The end is not included: at exactly 500 ms the reaction is over and the underlying mood
    // returns.
    EXPECT_EQ(DotFaceView::shownMood(Mood::idle, reaction, now + 500ms), Mood::idle);
    EXPECT_EQ(DotFaceView::shownMood(Mood::idle, std::nullopt, now), Mood::idle);
}

TEST(DotFaceView, ClockCountsNinthsOfASecondSince2001AndWrapsEvery100000Seconds) {
    // Midnight UTC on 1 January 2001, in seconds since 1970.
    const DotFaceView::Clock::time_point reference{std::chrono::seconds(978307200)};
    EXPECT_NEAR(DotFaceView::faceClock(reference + 10s), 90.0, 1e-6);
    // 100001 seconds wrap to 1, which makes 9 counts. Without the wrap the result would be 900009.
    EXPECT_NEAR(DotFaceView::faceClock(reference + 100001s), 9.0, 1e-6);
    // The clock is not cut to whole counts: 1.5 seconds give 13.5.
    EXPECT_NEAR(DotFaceView::faceClock(reference + 1500ms), 13.5, 1e-6);
}

TEST(DotFaceView, FrameSizeFollowsDotAndGap) {
    // This is the size of 13 dots with 12 gaps between them, 13 x 2 + 12 x 0.5 = 32, and below of
    // 11 dots with 10 gaps, 22 + 5 = 27. No gap is added after the last dot.
    EXPECT_DOUBLE_EQ(DotFaceView::width(2, 0.5), 32);
    EXPECT_DOUBLE_EQ(DotFaceView::height(2, 0.5), 27);
}

TEST(Mood, RawValuesRoundTripAndUnknownTextsGiveNone) {
    // Goes through the whole list of moods, so one added there without a matching text is caught
    // here.
    for (Mood mood : Moods::all)
        EXPECT_EQ(Moods::fromRawValue(Moods::rawValue(mood)), mood);
    EXPECT_EQ(Moods::rawValue(Mood::listening), "listening");
    // The lookup minds upper and lower case and reports an unknown text as none instead of falling
    // back to a default mood.
    EXPECT_EQ(Moods::fromRawValue("Idle"), std::nullopt);
    EXPECT_EQ(Moods::fromRawValue(""), std::nullopt);
}

}  // namespace
