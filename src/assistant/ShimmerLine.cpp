/*
 * Paints one placeholder bar whose brightness is computed purely from the shared clock's time.
 * Each snapshot reads that time, turns it into an alpha through opacity() and fills a rounded clip
 * with white, so no animation state is kept here.
 */
#include "assistant/ShimmerLine.h"

#include <cmath>

#include <gtkmm/snapshot.h>

#include "kit/TimelineClock.h"

namespace orvo {

ShimmerLine::ShimmerLine(double scale) : scale_(scale) {
    set_hexpand(true);
}

double ShimmerLine::opacity(std::chrono::system_clock::time_point now) {
    // Seconds since the start of 2001, the reference date the pulse counts from.
    const double t = std::chrono::duration<double>(now.time_since_epoch()).count() - 978307200.0;
    // The sine is shifted into 0 to 1 first: sin = -1 gives 0.08, 0 gives 0.11 and 1 gives 0.14.
    return 0.08 + 0.06 * (std::sin(3 * t) * 0.5 + 0.5);
}

void ShimmerLine::measure_vfunc(Gtk::Orientation orientation,
                                int,
                                int& minimum,
                                int& natural,
                                int& minimumBaseline,
                                int& naturalBaseline) const {
    minimum = orientation == Gtk::Orientation::VERTICAL ? 10 : 0;
    natural = minimum;
    minimumBaseline = naturalBaseline = -1;
}

void ShimmerLine::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Scale shrinks only the drawing, not the allocation: 300 wide at 0.6 paints 180.
    const float width = static_cast<float>(get_width() * scale_);
    const float height = 10.0f;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
    GskRoundedRect capsule;
    gsk_rounded_rect_init_from_rect(&capsule, &bounds, height / 2);
    const GdkRGBA white{1, 1, 1, static_cast<float>(opacity(TimelineClock::shared().date()))};
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &capsule);
    gtk_snapshot_append_color(snapshot->gobj(), &white, &bounds);
    gtk_snapshot_pop(snapshot->gobj());
}

}  // namespace orvo
