/*
 * Interpolates linearly between the hidden and shown looks.
 */
#include "kit/BlurFade.h"

#include <algorithm>

namespace orvo {

BlurFade::Frame BlurFade::transition(double progress) {
    const BlurFade hidden{hiddenRadius};
    const BlurFade shown{0};
    const double p = progress;
    const double blur = hidden.blur() + (shown.blur() - hidden.blur()) * p;
    const double opacity = hidden.opacity() + (shown.opacity() - hidden.opacity()) * p;
    // Overshoot reaches only the scale: at 1.1, blur -1 becomes 0, opacity stays 1, scale is
    // 1.003.
    return {std::max(0.0, blur), std::clamp(opacity, 0.0, 1.0), hiddenScale + (1 - hiddenScale) * p};
}

}  // namespace orvo
