/*
 * Checks the dot-matrix face as plain data: the tests call DotFaceModel::cells with a mood, a time
 * in ticks, a sideways look and a reveal radius, then inspect the returned grid of 11 rows by 13
 * columns. Cells are picked with at() and classed by lit() and off(), while picture() turns a grid
 * into text so that a whole face can be compared at once. The tests share constants and helpers
 * but no changing state, so their order does not matter. Many fix the time at 10, a tick at which
 * the eyes are open.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "kit/DotFaceModel.h"

using namespace orvo;

namespace {

// An infinite radius leaves no cell beyond the disc or within its 1.2-wide rim, so the accent edge
// never appears and accent dots can only be cheeks.
constexpr double noReveal = std::numeric_limits<double>::infinity();

// Cells lie row by row, 13 to a row: row 6, column 2 is index 80. Nothing checks the range here,
// and a column of 13 would land on the next row's first cell.
const DotCell& at(const DotFaceModel::Cells& cells, int row, int column) {
    return cells[static_cast<std::size_t>(row * 13 + column)];
}

// An accent dot counts as lit whatever its opacity. A white dot has to be brighter than
// offOpacity.
bool lit(const DotCell& cell) {
    return cell.accent || cell.opacity > DotCell::offOpacity;
}

// The comparison is exact, so this is not simply the opposite of lit(): a white cell dimmer than
// offOpacity is neither, and fails a check for either one.
bool off(const DotCell& cell) {
    return !cell.accent && cell.opacity == DotCell::offOpacity;
}

// The face drawn as text, one line per row: '#' lit white, '*' accent, '.'
// off. Expectations below read as pictures.
std::string picture(const DotFaceModel::Cells& cells) {
    std::string out;
    for (int r = 0; r < 11; ++r) {
        for (int c = 0; c < 13; ++c) {
            const DotCell& cell = at(cells, r, c);
            // Accent is tested first because lit() is also true for accent cells, which would
            // otherwise print as '#'.
            out += cell.accent ? '*' : lit(cell) ? '#' : '.';
        }
        out += '\n';
    }
    return out;
}

// The worked example: idle at t = 10 with no reveal.
const std::string idleAt10 =
    ".....###.....\n"
    "...#######...\n"
    "..#########..\n"
    ".###########.\n"
    "####.###.####\n"
    "####.###.####\n"
    "#############\n"
    "#############\n"
    ".###########.\n"
    "..#########..\n"
    "...#######...\n";

TEST(DotFaceModel, IdleAtTenIsTheWorkedExample) {
    const auto cells = DotFaceModel::cells(Mood::idle, 10, 0, noReveal);
    EXPECT_EQ(picture(cells), idleAt10);
    int litCount = 0;
    for (const auto& cell : cells)
        litCount += lit(cell);
    // The rows of the picture hold 3, 7, 9, 11, 11, 11, 13, 13, 11, 9 and 7 lit dots.
    EXPECT_EQ(litCount, 105);
}

TEST(DotFaceModel, HappyHasArchedEyesAndAccentCheeks) {
    const auto cells = DotFaceModel::cells(Mood::happy, 10, 0, noReveal);
    EXPECT_EQ(picture(cells),
              ".....###.....\n"
              "...#######...\n"
              "..#########..\n"
              ".###########.\n"
              "####.###.####\n"
              "###.#.#.#.###\n"
              "##*#######*##\n"
              "#############\n"
              ".###########.\n"
              "..#########..\n"
              "...#######...\n");
    // The picture shows a cheek as '*' at any opacity, so full strength is checked separately.
    EXPECT_EQ(at(cells, 6, 2).opacity, 1.0);
    EXPECT_EQ(at(cells, 6, 10).opacity, 1.0);
}

TEST(DotFaceModel, MusicAtTenIsTheHappyFaceOneRowUp) {
    const auto music = DotFaceModel::cells(Mood::music, 10, 0, noReveal);
    const auto happy = DotFaceModel::cells(Mood::happy, 10, 0, noReveal);
    // Whole cells are compared, opacity included, so the shimmer has to move up with the face
    // instead of staying with the grid's rows.
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 13; ++c)
            EXPECT_EQ(at(music, r, c), at(happy, r + 1, c)) << r << "," << c;
    // The bottom row shows face row 11, which the happy grid does not reach. It mirrors row 0
    // about the centre at 5.5, hence the same three dots in columns 5 to 7.
    for (int c = 0; c < 13; ++c)
        EXPECT_EQ(lit(at(music, 10, c)), c >= 5 && c <= 7) << c;
}

TEST(DotFaceModel, LitDotsShimmerBetweenTheirBounds) {
    // Row 6, column 6 of idle at t = 10: 0.55 + 0.45 (0.5 + 0.5 sin(2.4 + 3.2 - 3.6)).
    EXPECT_NEAR(at(DotFaceModel::cells(Mood::idle, 10, 0, noReveal), 6, 6).opacity,
                0.55 + 0.45 * (0.5 + 0.5 * std::sin(2.0)), 1e-12);
    // Sleepy shimmers over a range just as wide, 0.45, but starts lower. Accent dots are skipped
    // because they do not shimmer.
    for (auto [mood, low, high] : {std::tuple{Mood::idle, 0.55, 1.0}, std::tuple{Mood::sleepy, 0.35, 0.80}}) {
        for (double t = 0; t < 60; t += 0.7) {
            for (const auto& cell : DotFaceModel::cells(mood, t, 0, noReveal)) {
                if (!lit(cell) || cell.accent)
                    continue;
                EXPECT_GE(cell.opacity, low - 1e-12);
                EXPECT_LE(cell.opacity, high + 1e-12);
            }
        }
    }
}

struct EyeCase {
    const char* name;
    Mood mood;
    int lookX;
    // Positions are those after the look has been applied: idle's eye columns 4 and 8 become 5 and
    // 9 for a lookX of 1.
    std::set<std::pair<int, int>> eyes;  // (row, column) of the dark eye cells
};

class DotFaceEyes : public testing::TestWithParam<EyeCase> {};

// Every cell of rows 2 to 6, columns 2 to 10 is lit except the eyes.
TEST_P(DotFaceEyes, SitWhereTheMoodLooks) {
    const auto& c = GetParam();
    const auto cells = DotFaceModel::cells(c.mood, 10, c.lookX, noReveal);
    // Comparing both truths catches a stray dark cell as well as a missing eye. Stopping at row 6
    // keeps the surprised mouth, in rows 7 and 8, out of the check.
    for (int r = 2; r <= 6; ++r)
        for (int col = 2; col <= 10; ++col)
            EXPECT_EQ(off(at(cells, r, col)), c.eyes.count({r, col}) == 1) << r << "," << col;
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    DotFaceEyes,
    testing::Values(EyeCase{"idle", Mood::idle, 0, {{4, 4}, {5, 4}, {4, 8}, {5, 8}}},
                    EyeCase{"idleLookingRight", Mood::idle, 1, {{4, 5}, {5, 5}, {4, 9}, {5, 9}}},
                    EyeCase{"idleLookingLeft", Mood::idle, -1, {{4, 3}, {5, 3}, {4, 7}, {5, 7}}},
                    EyeCase{"thinking", Mood::thinking, 0, {{3, 3}, {4, 3}, {3, 7}, {4, 7}}},
                    EyeCase{"thinkingIgnoresLook", Mood::thinking, 2, {{3, 3}, {4, 3}, {3, 7}, {4, 7}}},
                    EyeCase{"curious", Mood::curious, -2, {{3, 5}, {4, 5}, {3, 9}, {4, 9}}},
                    EyeCase{"listening", Mood::listening, 0, {{4, 5}, {5, 5}, {4, 9}, {5, 9}}},
                    EyeCase{"sleepy", Mood::sleepy, 0, {{5, 3}, {5, 4}, {5, 5}, {5, 7}, {5, 8}, {5, 9}}},
                    EyeCase{"surprised", Mood::surprised, 0, {{4, 4}, {5, 4}, {4, 8}, {5, 8}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DotFaceModel, EyesBlinkForTwoTicksEveryThirtyEight) {
    // The whole tick modulo 38 is 0 or 1 at these times: 39.4 gives 1, and 3800.2 gives 0 after a
    // hundred rounds. A blink lights the eye's upper cell and leaves the lower one dark.
    for (double t : {0.0, 0.5, 1.9, 38.0, 39.4, 76.0, 3800.2}) {
        const auto cells = DotFaceModel::cells(Mood::idle, t, 0, noReveal);
        EXPECT_TRUE(off(at(cells, 5, 4)) && off(at(cells, 5, 8))) << t;
        EXPECT_TRUE(lit(at(cells, 4, 4)) && lit(at(cells, 4, 8))) << t;
    }
    // These sit just outside the blink: 37.9 is still tick 37, and 2.0 and 40.0 are the first open
    // ticks after one.
    for (double t : {2.0, 37.9, 40.0}) {
        const auto cells = DotFaceModel::cells(Mood::idle, t, 0, noReveal);
        EXPECT_TRUE(off(at(cells, 4, 4)) && off(at(cells, 4, 8))) << t;
    }
}

TEST(DotFaceModel, HappyAndMusicNeverCloseTheirEyes) {
    // Modulo 38 these are ticks 0 and 1, when idle's eyes would be shut.
    for (double t : {38.0, 39.0, 76.5, 77.0}) {
        const auto happy = DotFaceModel::cells(Mood::happy, t, 0, noReveal);
        for (auto [r, c] : {std::pair{4, 4}, {4, 8}, {5, 3}, {5, 5}, {5, 7}, {5, 9}})
            EXPECT_TRUE(off(at(happy, r, c))) << t << ": " << r << "," << c;
        EXPECT_TRUE(lit(at(happy, 5, 4)) && lit(at(happy, 5, 8))) << t;

        // Music bobs, so count the arches' six dark cells inside the head.
        const auto music = DotFaceModel::cells(Mood::music, t, 0, noReveal);
        int dark = 0;
        // The arches normally fill rows 4 and 5. This window still holds them after a bob of one
        // row either way, without taking in dark cells from outside the head.
        for (int r = 3; r <= 7; ++r)
            for (int c = 2; c <= 10; ++c)
                dark += off(at(music, r, c));
        EXPECT_EQ(dark, 6) << t;
    }
}

TEST(DotFaceModel, TalkingOpensAndClosesTheMouthEveryTwoTicks) {
    // Ticks 8 and 9 fall in an even pair (8 / 2 = 4), which opens the mouth; ticks 10 and 11 fall
    // in an odd one. Even shut, the mouth keeps its middle cell dark.
    for (double t : {8.0, 9.5}) {
        const auto cells = DotFaceModel::cells(Mood::talking, t, 0, noReveal);
        EXPECT_TRUE(off(at(cells, 7, 5)) && off(at(cells, 7, 6)) && off(at(cells, 7, 7))) << t;
        EXPECT_TRUE(off(at(cells, 8, 6))) << t;
    }
    for (double t : {10.0, 11.5}) {
        const auto cells = DotFaceModel::cells(Mood::talking, t, 0, noReveal);
        EXPECT_TRUE(off(at(cells, 7, 6))) << t;
        EXPECT_TRUE(lit(at(cells, 7, 5)) && lit(at(cells, 7, 7)) && lit(at(cells, 8, 6))) << t;
    }
}

TEST(DotFaceModel, SurprisedHasARoundMouthAndIdleNone) {
    const auto surprised = DotFaceModel::cells(Mood::surprised, 10, 0, noReveal);
    EXPECT_TRUE(off(at(surprised, 7, 6)) && off(at(surprised, 8, 6)));
    const auto idle = DotFaceModel::cells(Mood::idle, 10, 0, noReveal);
    EXPECT_TRUE(lit(at(idle, 7, 6)) && lit(at(idle, 8, 6)));
}

class DotFaceReveal : public testing::TestWithParam<double> {};

// Works out the expected state of each cell from its distance to the face's centre, row 5.5 and
// column 6. With a radius of 4, row 6 column 6 (distance 0.5) is white, column 3 (3.04) is accent
// and column 2 (4.03) is off.
TEST_P(DotFaceReveal, LightsOnlyTheDiscWithAnAccentEdge) {
    const double reveal = GetParam();
    const auto cells = DotFaceModel::cells(Mood::idle, 10, 0, reveal);
    const std::set<std::pair<int, int>> eyes{{4, 4}, {5, 4}, {4, 8}, {5, 8}};
    int edge = 0;
    for (int r = 0; r < 11; ++r) {
        for (int c = 0; c < 13; ++c) {
            const DotCell& cell = at(cells, r, c);
            const double d = std::hypot(c - 6.0, r - 5.5);
            // The head's half-height varies with time; at tick 10 it is about 5.68.
            const double ry = 5.4 + 0.3 * std::sin(0.12 * 10);
            const bool outsideHead = std::pow((r - 5.5) / ry, 2) + std::pow((c - 6.0) / 6.3, 2) > 1;
            // Darkness is decided before the rim, so an eye or a cell outside the head never turns
            // accent.
            if (d > reveal || outsideHead || eyes.count({r, c})) {
                EXPECT_TRUE(off(cell)) << r << "," << c;
            } else if (d > reveal - 1.2) {
                EXPECT_TRUE(cell.accent && cell.opacity == 1.0) << r << "," << c;
                ++edge;
            } else {
                EXPECT_TRUE(lit(cell) && !cell.accent) << r << "," << c;
            }
        }
    }
    // Without this the test could pass with no rim cell ever checked.
    EXPECT_GT(edge, 0);
}

// At 2.5 the eyes lie on the edge and still stay dark.
INSTANTIATE_TEST_SUITE_P(Radii, DotFaceReveal, testing::Values(4.0, 2.5, 6.8));

TEST(DotFaceModel, EveryMoodAtAnyTimeGivesTheWholeMatrix) {
    for (Mood mood : Moods::all) {
        // Negative, fractional and very large times must keep opacities within 0 to 1 and leave
        // both cheeks on the grid.
        for (double t : {-1234.5, -1.0, 0.0, 0.3, 17.0, 899999.9}) {
            const auto cells = DotFaceModel::cells(mood, t, 0, noReveal);
            ASSERT_EQ(cells.size(), 143u);
            for (const auto& cell : cells) {
                EXPECT_GE(cell.opacity, 0.0);
                EXPECT_LE(cell.opacity, 1.0);
            }
            // Only happy and music draw cheeks; nothing else is accent.
            const bool cheeks = mood == Mood::happy || mood == Mood::music;
            int accents = 0;
            for (const auto& cell : cells)
                accents += cell.accent;
            EXPECT_EQ(accents, cheeks ? 2 : 0) << Moods::rawValue(mood) << " " << t;
        }
    }
}

TEST(DotFaceModel, ExtremeInputsStillGiveAFace) {
    // Eyes looking far off the grid leave the head whole.
    const auto far = DotFaceModel::cells(Mood::idle, 10, std::numeric_limits<int>::max(), noReveal);
    int litCount = 0;
    for (const auto& cell : far)
        litCount += lit(cell);
    // Idle's 105 lit dots plus the four cells its eyes no longer darken.
    EXPECT_EQ(litCount, 109);
    const auto nan = DotFaceModel::cells(Mood::idle, std::nan(""), 0, noReveal);
    // A time that is not a number gives the face of tick 0, which is a blink.
    EXPECT_EQ(nan, DotFaceModel::cells(Mood::idle, 0, 0, noReveal));
}

}  // namespace
