#pragma once

#include <cairomm/context.h>
#include <gdkmm/rgba.h>

#include "platform/Color.h"

namespace orvo {

// The colour at the given opacity (multiplied with its own) as a cairo source.
inline void setSource(const Cairo::RefPtr<Cairo::Context>& cr, Color c, double opacity = 1.0) {
    cr->set_source_rgba(c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha * opacity);
}

inline Gdk::RGBA rgba(Color c, double opacity = 1.0) {
    return Gdk::RGBA(c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha * opacity);
}

}  // namespace orvo
