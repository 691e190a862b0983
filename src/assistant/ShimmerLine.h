#pragma once

#include <chrono>

#include "kit/TickingWidget.h"

namespace orvo {

// One pulsing placeholder line of the answer card: a 10-point capsule of
// white whose opacity follows the shared timeline clock, so every line on
// screen pulses in step. `scale` narrows it from its leading edge.
class ShimmerLine : public TickingWidget {
  public:
    explicit ShimmerLine(double scale);

    // The capsule's opacity at a moment: 0.08 to 0.14, period 2 pi / 3 s.
    static double opacity(std::chrono::system_clock::time_point now);

  protected:
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    double scale_;
};

}  // namespace orvo
