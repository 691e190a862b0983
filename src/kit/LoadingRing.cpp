/*
 * Draws load progress as an arc centred in a widget of fixed side. setProgress stores the raw
 * value and asks for a redraw, and the limits are applied only when the snapshot turns it into a
 * fraction, so the stored value may lie outside them.
 */
#include "kit/LoadingRing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtkmm/snapshot.h>

#include "core/Desk.h"
#include "kit/Paint.h"

namespace orvo {

LoadingRing::LoadingRing() {
    set_can_target(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

double LoadingRing::fraction(double progress) {
    // Written as a negation so that NaN, which fails every comparison, also gives the minimum.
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
    // A stroke straddles its path, so the radius stops half a line width short to keep the outer
    // edge within the side.
    const double radius = (side - lineWidth) / 2;
    strokeProgressArc(cr, width / 2.0, height / 2.0, radius, fraction(progress_), lineWidth, Desk::sky);
}

}  // namespace orvo
