#include "kit/Motion.h"

#include <numbers>

namespace orvo {

Spring::Physical Spring::physical() const {
    // With a unit mass the natural angular frequency is sqrt(stiffness), and
    // the response is the period 2*pi / that frequency.
    const double omega = 2 * std::numbers::pi / response;
    return {dampingFraction, 1.0, omega * omega};
}

}  // namespace orvo
