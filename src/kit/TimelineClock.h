#pragma once

#include <chrono>
#include <functional>
#include <map>

#include <sigc++/signal.h>

#include "platform/MainLoop.h"

namespace orvo {

// The one clock of the decorations that move on their own (the assistant's
// face and the like): while any of them can be seen moving it ticks at most
// 30 times a second, records the moment of the tick and asks each of them to
// redraw. A decoration computes its frame from that moment alone, so one
// tick serves all of them, two of them on screen show the same phase, and a
// redraw for another reason between ticks shows the same frame again.
//
// A decoration registers only while somebody can see it move (see
// TickingWidget), so the clock stops when every window with one is
// minimised or hidden. A timer rather than each window's frame clock drives
// it: a frame clock asked for ticks wakes the process at the display's rate,
// twice the faces' rate, and its empty frames cost more than the faces'.
class TimelineClock {
  public:
    using Clock = std::chrono::system_clock;

    static TimelineClock& shared();

    static constexpr std::chrono::milliseconds interval{34};

    // A redraw to run on every tick, identified by `owner` until removed.
    void add(const void* owner, std::function<void()> redraw);
    void remove(const void* owner);

    // The moment of the latest tick; the current time while nothing is
    // registered.
    Clock::time_point date() const;

    bool isRunning() const { return timer_.isActive(); }
    std::size_t count() const { return redraws_.size(); }

    // Whether decorations move in this process at all. Test programs start
    // with ORVO_STILL_FACES=1 in the environment (read once, at the first
    // use of the clock), so that their windows spend nothing on faces; a
    // test of the movement itself turns it back on. Still decorations draw
    // one still frame, as with the desktop's animations turned off.
    bool isMoving() const { return moving_; }
    void setMoving(bool moving);
    sigc::signal<void()>& movingChanged() { return movingChanged_; }

  private:
    TimelineClock();
    void tick();

    std::map<const void*, std::function<void()>> redraws_;
    Timer timer_;
    Clock::time_point date_;
    bool moving_ = true;
    sigc::signal<void()> movingChanged_;
};

}  // namespace orvo
