/*
 * Draws three dots whose opacity is worked out from the shared clock's date at each snapshot, so
 * no animation state is kept here.
 */
#include "assistant/BrowserThinkingDots.h"

#include <cmath>

#include <gtkmm/snapshot.h>

#include "core/Desk.h"
#include "kit/Paint.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC.
constexpr double referenceOffset = 978307200.0;

}  // namespace

BrowserThinkingDots::BrowserThinkingDots() {
    set_can_target(false);
    set_halign(Gtk::Align::START);
    AccessibleName::set(*this, "Thinking");
}

double BrowserThinkingDots::opacity(int index, double seconds) {
    // The sine is scaled to 0..1 and then to 0.25..1, so a dot never fades out entirely. One pulse
    // takes 2π/5, about 1.26 seconds, and each dot lags the one before by 0.9/5 = 0.18 seconds. At
    // second 0, dot 0 has 0.5 * 0.75 + 0.25 = 0.625.
    return (std::sin(5.0 * seconds - 0.9 * index) * 0.5 + 0.5) * 0.75 + 0.25;
}

void BrowserThinkingDots::measure_vfunc(Gtk::Orientation orientation,
                                        int,
                                        int& minimum,
                                        int& natural,
                                        int& minimumBaseline,
                                        int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    // Three dots of 5 and two gaps of 4 make 23 wide and 5 high.
    const double extent = orientation == Gtk::Orientation::HORIZONTAL ? 3 * dotSize + 2 * spacing : dotSize;
    minimum = natural = static_cast<int>(std::ceil(extent));
}

void BrowserThinkingDots::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double seconds =
        std::chrono::duration<double>(TimelineClock::shared().date().time_since_epoch()).count() -
        referenceOffset;
    auto cr = snapshot->append_cairo(Gdk::Rectangle(0, 0, get_width(), get_height()));
    const double top = (get_height() - dotSize) / 2;
    for (int i = 0; i < 3; ++i) {
        const double x = i * (dotSize + spacing);
        cr->arc(x + dotSize / 2, top + dotSize / 2, dotSize / 2, 0, 2 * M_PI);
        setSource(cr, Desk::sky, opacity(i, seconds));
        cr->fill();
    }
}

}  // namespace orvo
