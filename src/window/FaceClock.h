#pragma once

#include <functional>
#include <map>

#include "platform/MainLoop.h"

namespace orvo {

// The one clock that moves every face on screen: while any face is shown it
// ticks at most 30 times a second and asks each shown face to redraw. Faces
// compute each frame from the wall-clock time alone, so one tick serves all
// of them and they stay in step.
class FaceClock {
  public:
    static FaceClock& shared();

    static constexpr std::chrono::milliseconds interval{34};

    // A redraw to run on every tick, identified by `owner` until removed.
    void add(const void* owner, std::function<void()> redraw);
    void remove(const void* owner);

    bool isRunning() const { return timer_.isActive(); }
    std::size_t count() const { return redraws_.size(); }

  private:
    FaceClock() = default;
    void tick();

    std::map<const void*, std::function<void()>> redraws_;
    Timer timer_;
};

}  // namespace orvo
