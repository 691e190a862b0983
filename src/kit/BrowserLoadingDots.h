#pragma once

#include <gtkmm/widget.h>

#include "kit/TickingWidget.h"
#include "kit/TimelineClock.h"

namespace orvo {

// A row of small dots along the notch's lower edge that tracks a page load:
// the loaded part pulses from left to right, the rest stays dim. It redraws
// on the shared timeline clock while it is on screen.
class BrowserLoadingDots : public TickingWidget {
  public:
    using Clock = TimelineClock::Clock;

    static constexpr double dotSize = 2;

    BrowserLoadingDots(double progress, int count);

    double progress() const { return progress_; }
    void setProgress(double progress);
    int count() const { return count_; }

    // The opacity of dot `index` of `count` at `seconds` since the start of
    // 2001 (UTC) for a load at `progress`.
    static double opacity(int index, int count, double progress, double seconds);
    // Seconds since the start of 2001 (UTC) of a moment.
    static double referenceSeconds(Clock::time_point moment);

  protected:
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    double progress_;
    int count_;
};

}  // namespace orvo
