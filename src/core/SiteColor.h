#pragma once

#include <array>
#include <string_view>

#include "platform/Color.h"

// A stable colour for a host, computed from its text so every window agrees
// without storing anything.
namespace orvo::SiteColor {

const std::array<Color, 6>& palette();

// The palette colour picked by the sum of the host's code points; the empty
// host gives the hairline colour.
Color of(std::string_view host);

}  // namespace orvo::SiteColor
