#pragma once

#include <chrono>
#include <functional>
#include <map>

#include "platform/MainLoop.h"

namespace orvo {

// The one clock of the decorations that move on their own (the assistant's
// face and the like): while any of them is shown it ticks at most 30 times
// a second, records the moment of the tick and asks each of them to redraw.
// A decoration computes its frame from that moment alone, so one tick
// serves all of them, two of them on screen show the same phase, and a
// redraw for another reason between ticks shows the same frame again.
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

  private:
    TimelineClock() = default;
    void tick();

    std::map<const void*, std::function<void()>> redraws_;
    Timer timer_;
    Clock::time_point date_;
};

}  // namespace orvo
