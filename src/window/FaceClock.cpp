#include "window/FaceClock.h"

namespace orvo {

FaceClock& FaceClock::shared() {
    static FaceClock* clock = new FaceClock();
    return *clock;
}

void FaceClock::add(const void* owner, std::function<void()> redraw) {
    redraws_[owner] = std::move(redraw);
    if (!timer_.isActive())
        timer_ = Timer::every(interval, [this] { tick(); });
}

void FaceClock::remove(const void* owner) {
    redraws_.erase(owner);
    if (redraws_.empty())
        timer_.cancel();
}

void FaceClock::tick() {
    // A redraw only queues work, so the list cannot change under the loop.
    for (const auto& [owner, redraw] : redraws_)
        redraw();
}

}  // namespace orvo
