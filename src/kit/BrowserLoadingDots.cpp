#include "kit/BrowserLoadingDots.h"

#include <cmath>

#include <gtkmm/snapshot.h>

#include "core/Desk.h"
#include "kit/Paint.h"

namespace orvo {

namespace {

// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC.
constexpr double referenceOffset = 978307200.0;
constexpr double dimOpacity = 0.12;

}  // namespace

BrowserLoadingDots::BrowserLoadingDots(double progress, int count) : progress_(progress), count_(count) {
    set_can_target(false);
    // Decoration only: the page's progress is not announced dot by dot.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void BrowserLoadingDots::setProgress(double progress) {
    if (progress == progress_)
        return;
    progress_ = progress;
    queue_draw();
}

double BrowserLoadingDots::referenceSeconds(Clock::time_point moment) {
    return std::chrono::duration<double>(moment.time_since_epoch()).count() - referenceOffset;
}

double BrowserLoadingDots::opacity(int index, int count, double progress, double seconds) {
    const double position = static_cast<double>(index) / static_cast<double>(count);
    // A NaN progress compares false both ways: the dot stays dim.
    if (!(position <= progress))
        return dimOpacity;
    return 0.4 + 0.6 * (0.5 + 0.5 * std::sin(6.0 * seconds - 0.35 * index));
}

void BrowserLoadingDots::measure_vfunc(Gtk::Orientation orientation,
                                       int,
                                       int& minimum,
                                       int& natural,
                                       int& minimumBaseline,
                                       int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::VERTICAL) {
        minimum = natural = static_cast<int>(dotSize);
    } else {
        minimum = 0;
        natural = count_ * static_cast<int>(dotSize);
    }
}

void BrowserLoadingDots::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (count_ <= 0)
        return;
    const double width = get_width();
    const double seconds = referenceSeconds(TimelineClock::shared().date());
    // The first dot at the left end, the last at the right end, the rest
    // evenly between.
    const double pitch = count_ > 1 ? (width - dotSize) / (count_ - 1) : 0;
    auto cr = snapshot->append_cairo(Gdk::Rectangle(0, 0, get_width(), get_height()));
    for (int i = 0; i < count_; ++i) {
        const double x = i * pitch;
        cr->arc(x + dotSize / 2, dotSize / 2, dotSize / 2, 0, 2 * M_PI);
        setSource(cr, Desk::sky, opacity(i, count_, progress_, seconds));
        cr->fill();
    }
}

}  // namespace orvo
