#pragma once

namespace orvo {

// The blur-and-fade effect: content blurred by `radius` and hidden while the
// radius is above 0, so any positive radius makes it blurred and invisible.
struct BlurFade {
    double radius = 0;

    double blur() const { return radius > 0 ? radius : 0; }
    double opacity() const { return radius > 0 ? 0 : 1; }

    // The kit's one transition between BlurFade(10), scaled to 0.97 from the
    // top centre (hidden), and BlurFade(0) at full size (shown). `progress`
    // runs from 0 (hidden) to 1 (shown) and may overshoot with a bouncy
    // spring; the effect values are interpolated between the two states.
    struct Frame {
        double blur;
        double opacity;
        double scale;
    };
    static Frame transition(double progress);

    static constexpr double hiddenRadius = 10;
    static constexpr double hiddenScale = 0.97;
};

}  // namespace orvo
