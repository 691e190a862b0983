#include "kit/DotFaceModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvo::DotFaceModel {

namespace {

struct Frame {
    Mood mood;
    double t;
    double ry;
    int bob;
    int L, R, E;
    bool eyesClosed;
    std::int64_t q;
    double speed;
    double base;
};

Frame frameFor(Mood mood, double t, int lookX) {
    // Callers derive t from the clock, which is always finite; anything else
    // is drawn as the first tick rather than converted to an integer.
    if (!std::isfinite(t))
        t = 0;
    // Eyes shifted further than the grid is wide are off the grid either
    // way; the bound keeps the column arithmetic inside int.
    lookX = std::clamp(lookX, -columns, columns);
    Frame f{};
    f.mood = mood;
    f.t = t;
    // Remainders keep the sign of T, as C++'s % does.
    const auto T = static_cast<std::int64_t>(std::trunc(t));
    f.ry = 5.4 + 0.3 * std::sin(0.12 * t);
    f.bob = mood == Mood::music ? static_cast<int>(std::round(0.75 * std::sin(0.55 * t))) : 0;
    int gaze = lookX;
    if (mood == Mood::thinking)
        gaze = -1;
    else if (mood == Mood::listening || mood == Mood::curious)
        gaze = 1;
    f.L = 4 + gaze;
    f.R = 8 + gaze;
    f.E = (mood == Mood::thinking || mood == Mood::curious) ? 3 : 4;
    const bool neverBlinks = mood == Mood::happy || mood == Mood::music;
    f.eyesClosed = mood == Mood::sleepy || (!neverBlinks && T % 38 < 2);
    f.q = T % 4;
    f.speed = mood == Mood::sleepy ? 0.12 : 0.32;
    f.base = mood == Mood::sleepy ? 0.35 : 0.55;
    return f;
}

// Whether the cell at shifted row `row` and column `c` is a dark feature
// (eye or mouth) for the frame's mood.
bool isFeature(const Frame& f, int row, int c) {
    switch (f.mood) {
        case Mood::happy:
        case Mood::music:
            // Arched, smiling eyes.
            if (row == 4)
                return c == f.L || c == f.R;
            if (row == 5)
                return c == f.L - 1 || c == f.L + 1 || c == f.R - 1 || c == f.R + 1;
            return false;
        default:
            break;
    }
    const bool eye =
        f.eyesClosed
            ? row == f.E + 1 &&
                  (c == f.L || c == f.R ||
                   (f.mood == Mood::sleepy && (c == f.L - 1 || c == f.L + 1 || c == f.R - 1 || c == f.R + 1)))
            : (row == f.E || row == f.E + 1) && (c == f.L || c == f.R);
    if (eye)
        return true;
    if (f.mood == Mood::talking) {
        if (row == 7)
            return f.q < 2 ? (c >= 5 && c <= 7) : c == 6;
        if (row == 8)
            return f.q < 2 && c == 6;
    }
    if (f.mood == Mood::surprised)
        return (row == 7 || row == 8) && c == 6;
    return false;
}

bool isCheek(const Frame& f, int row, int c) {
    return (f.mood == Mood::happy || f.mood == Mood::music) && row == 6 && (c == 2 || c == 10);
}

}  // namespace

Cells cells(Mood mood, double t, int lookX, double reveal) {
    const Frame f = frameFor(mood, t, lookX);
    Cells out;
    for (int r = 0; r < rows; ++r) {
        const int row = r - f.bob;
        for (int c = 0; c < columns; ++c) {
            DotCell& cell = out[static_cast<std::size_t>(r * columns + c)];
            const double x = c - 6;
            const double y = row - 5.5;
            const double d = std::sqrt(x * x + y * y);
            const double ellipse = (y / f.ry) * (y / f.ry) + (x / 6.3) * (x / 6.3);
            if (ellipse > 1 || d > reveal) {
                cell = DotCell{};
                continue;
            }
            const bool onEdge = reveal - 1.2 < d && reveal < 20;
            if (isCheek(f, row, c)) {
                cell = {true, 1.0};
            } else if (isFeature(f, row, c)) {
                cell = DotCell{};
            } else if (onEdge) {
                cell = {true, 1.0};
            } else {
                const double wave = 0.5 + 0.5 * std::sin(0.4 * row + f.speed * f.t - 0.6 * c);
                cell = {false, f.base + 0.45 * wave};
            }
        }
    }
    return out;
}

}  // namespace orvo::DotFaceModel
