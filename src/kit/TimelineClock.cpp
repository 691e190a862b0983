#include "kit/TimelineClock.h"

#include <cstdlib>
#include <cstring>

namespace orvo {

TimelineClock& TimelineClock::shared() {
    static TimelineClock* clock = new TimelineClock();
    return *clock;
}

TimelineClock::TimelineClock() {
    const char* still = std::getenv("ORVO_STILL_FACES");
    moving_ = !(still && *still && std::strcmp(still, "0") != 0);
}

void TimelineClock::add(const void* owner, std::function<void()> redraw) {
    redraws_[owner] = std::move(redraw);
    if (!timer_.isActive()) {
        date_ = Clock::now();
        timer_ = Timer::every(interval, [this] { tick(); });
    }
}

void TimelineClock::remove(const void* owner) {
    redraws_.erase(owner);
    if (redraws_.empty())
        timer_.cancel();
}

TimelineClock::Clock::time_point TimelineClock::date() const {
    return timer_.isActive() ? date_ : Clock::now();
}

void TimelineClock::setMoving(bool moving) {
    if (moving == moving_)
        return;
    moving_ = moving;
    movingChanged_.emit();
}

void TimelineClock::tick() {
    date_ = Clock::now();
    // A redraw only queues work, so the list cannot change under the loop.
    for (const auto& [owner, redraw] : redraws_)
        redraw();
}

}  // namespace orvo
