#pragma once

namespace orvo {

// A spring described the way designers tune it: the period of the undamped
// oscillation in seconds (`response`) and how much of the critical damping
// it has (`dampingFraction`, 1 = no overshoot).
struct Spring {
    double response = 0.5;
    double dampingFraction = 1.0;

    // The same spring as the physical parameters of a mass on a spring.
    struct Physical {
        double dampingRatio;
        double mass;
        double stiffness;
    };
    Physical physical() const;

    bool operator==(const Spring&) const = default;
};

// The three springs of the design kit; every change of layout uses one.
namespace Motion {

// Larger openings and closings: the command bar, the search answer card.
inline constexpr Spring open{0.42, 0.74};
// Quick changes: the assistant panel, rows of the command bar.
inline constexpr Spring snappy{0.32, 0.72};
// Press feedback of the buttons; the hovered dot of the rewind view.
inline constexpr Spring bouncy{0.36, 0.55};

}  // namespace Motion

}  // namespace orvo
