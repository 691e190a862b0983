#pragma once

#include <gtkmm/widget.h>

#include "kit/TickingWidget.h"
#include "kit/TimelineClock.h"

namespace orvo {

// Three pulsing dots shown while an answer is awaited; the wave runs from
// the first dot to the third. Redrawn by the shared timeline clock only
// while on screen.
class BrowserThinkingDots : public TickingWidget {
  public:
    static constexpr double dotSize = 5;
    static constexpr double spacing = 4;

    BrowserThinkingDots();

    // The opacity of dot `index` at `seconds` since the start of 2001 (UTC).
    static double opacity(int index, double seconds);

  protected:
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
};

}  // namespace orvo
