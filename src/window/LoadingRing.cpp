/*
 * Draws a fixed-size progress arc that takes no clicks and is hidden from assistive technologies,
 * storing each value as given and clamping it only when drawn, so that a change needs a redraw but
 * no new layout.
 */
#include "window/LoadingRing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtkmm/snapshot.h>

#include "core/Desk.h"

namespace orvo {

LoadingRing::LoadingRing() {
    set_can_target(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

double LoadingRing::fraction(double progress) {
    // Written as a negation so that NaN, for which the comparison is false, also gives the
    // minimum.
    if (!(progress > minimumFraction))
        return minimumFraction;
    return std::min(progress, 1.0);
}

void LoadingRing::setProgress(double progress) {
    if (progress == progress_)
        return;
    progress_ = progress;
    queue_draw();
}

Gtk::SizeRequestMode LoadingRing::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void LoadingRing::measure_vfunc(Gtk::Orientation,
                                int,
                                int& minimum,
                                int& natural,
                                int& minimumBaseline,
                                int& naturalBaseline) const {
    minimum = natural = side;
    minimumBaseline = naturalBaseline = -1;
}

void LoadingRing::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const int width = get_width();
    const int height = get_height();
    const auto cr = snapshot->append_cairo(Gdk::Rectangle(0, 0, width, height));
    // Half the line width falls outside the radius, so the stroke's outer edge just fits within
    // the side.
    const double radius = (side - lineWidth) / 2;
    // Angles grow clockwise from three o'clock, so this starts at twelve; a drawn fraction of 0.5
    // ends at six.
    const double start = -std::numbers::pi / 2;
    cr->set_source_rgb(Desk::sky.red / 255.0, Desk::sky.green / 255.0, Desk::sky.blue / 255.0);
    cr->set_line_width(lineWidth);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->set_line_join(Cairo::Context::LineJoin::MITER);
    cr->set_miter_limit(10);
    cr->arc(width / 2.0, height / 2.0, radius, start, start + 2 * std::numbers::pi * fraction(progress_));
    cr->stroke();
}

}  // namespace orvo
