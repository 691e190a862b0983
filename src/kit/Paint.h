#pragma once

#include <numbers>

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

// A progress ring: the part `fraction` (0 to 1) of a circle's outline,
// starting at the top and running clockwise, stroked in `c` with round caps
// and no track behind it.
inline void strokeProgressArc(const Cairo::RefPtr<Cairo::Context>& cr,
                              double centreX,
                              double centreY,
                              double radius,
                              double fraction,
                              double lineWidth,
                              Color c) {
    const double start = -std::numbers::pi / 2;
    cr->arc(centreX, centreY, radius, start, start + fraction * 2 * std::numbers::pi);
    setSource(cr, c);
    cr->set_line_width(lineWidth);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->set_line_join(Cairo::Context::LineJoin::MITER);
    cr->set_miter_limit(10);
    cr->stroke();
}

}  // namespace orvo
