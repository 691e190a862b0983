#include "core/SiteColor.h"

#include <glib.h>

#include "core/Desk.h"

namespace orvo::SiteColor {

const std::array<Color, 6>& palette() {
    static const std::array<Color, 6> colors{{
        {92, 178, 255},
        {165, 148, 255},
        {255, 181, 71},
        {255, 138, 216},
        {108, 240, 194},
        {156, 211, 255},
    }};
    return colors;
}

Color of(std::string_view host) {
    if (host.empty())
        return Desk::line;
    // Unsigned arithmetic wraps like the signed 64-bit sum would, and the sum
    // of code points stays far below the point where the two differ.
    std::uint64_t sum = 0;
    const char* p = host.data();
    const char* end = host.data() + host.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            sum += static_cast<unsigned char>(*p);
            ++p;
            continue;
        }
        sum += c;
        p = g_utf8_next_char(p);
    }
    return palette()[sum % palette().size()];
}

}  // namespace orvo::SiteColor
