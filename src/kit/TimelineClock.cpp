#include "kit/TimelineClock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvo {

TimelineClock& TimelineClock::shared() {
    static TimelineClock* clock = new TimelineClock();
    return *clock;
}

TimelineClock::TimelineClock() {
    const char* still = std::getenv("ORVO_STILL_FACES");
    moving_ = !(still && *still && std::strcmp(still, "0") != 0);
}

void TimelineClock::add(const void* owner, GdkFrameClock* frameClock, std::function<void()> redraw) {
    g_return_if_fail(GDK_IS_FRAME_CLOCK(frameClock));
    remove(owner);
    if (drivers_.empty())
        date_ = Clock::now();
    redraws_[owner] = Redraw{frameClock, std::move(redraw)};
    if (drivers_.contains(frameClock))
        return;
    Driver& driver = drivers_[frameClock];
    g_object_ref(frameClock);
    driver.handler = g_signal_connect(frameClock, "update", G_CALLBACK(&TimelineClock::onUpdate), this);
    setUpdating(frameClock, driver, true);
}

void TimelineClock::setUpdating(GdkFrameClock* frameClock, Driver& driver, bool updating) {
    if (updating == driver.updating)
        return;
    driver.updating = updating;
    if (updating)
        gdk_frame_clock_begin_updating(frameClock);
    else
        gdk_frame_clock_end_updating(frameClock);
}

void TimelineClock::remove(const void* owner) {
    const auto it = redraws_.find(owner);
    if (it == redraws_.end())
        return;
    GdkFrameClock* frameClock = it->second.frameClock;
    redraws_.erase(it);
    for (const auto& [_, r] : redraws_)
        if (r.frameClock == frameClock)
            return;
    const auto driver = drivers_.find(frameClock);
    if (driver == drivers_.end())
        return;
    g_signal_handler_disconnect(frameClock, driver->second.handler);
    setUpdating(frameClock, driver->second, false);
    drivers_.erase(driver);
    g_object_unref(frameClock);
}

TimelineClock::Clock::time_point TimelineClock::date() const {
    return drivers_.empty() ? Clock::now() : date_;
}

void TimelineClock::setMoving(bool moving) {
    if (moving == moving_)
        return;
    moving_ = moving;
    movingChanged_.emit();
}

void TimelineClock::onUpdate(GdkFrameClock* frameClock, gpointer self) {
    static_cast<TimelineClock*>(self)->tick(frameClock);
}

TimelineClock::Clock::time_point TimelineClock::dateOf(gint64 frameTime) {
    using std::chrono::microseconds;
    // The moment a frame is for is on the monotonic clock; kept on one
    // origin, ticks stay exactly as far apart as their frames.
    const auto origin = Clock::now().time_since_epoch() - microseconds(g_get_monotonic_time());
    const auto drift = origin - monotonicOrigin_;
    if (drift > std::chrono::milliseconds(100) || drift < -std::chrono::milliseconds(100))
        monotonicOrigin_ = std::chrono::duration_cast<Clock::duration>(origin);
    return Clock::time_point(monotonicOrigin_ +
                             std::chrono::duration_cast<Clock::duration>(microseconds(frameTime)));
}

void TimelineClock::tick(GdkFrameClock* frameClock) {
    const auto it = drivers_.find(frameClock);
    if (it == drivers_.end())
        return;
    Driver& driver = it->second;
    const gint64 frameTime = gdk_frame_clock_get_frame_time(frameClock);
    if (driver.ticked && frameTime - driver.lastTick < std::chrono::microseconds(interval).count())
        return;
    driver.ticked = true;
    driver.lastTick = frameTime;
    date_ = dateOf(frameTime);
    // No frames until the next tick is due; the frame asked for then comes
    // at once from an idle clock. The timer sleeps as long as a timer of the
    // faces' rate would, and wakes nothing more once frames stop coming.
    setUpdating(frameClock, driver, false);
    const gint64 next = frameTime + std::chrono::microseconds(interval).count();
    const gint64 wait = std::max<gint64>(next - g_get_monotonic_time(), 0);
    driver.resume = Timer::after(
        std::chrono::ceil<std::chrono::milliseconds>(std::chrono::microseconds(wait)), [this, frameClock] {
            if (const auto d = drivers_.find(frameClock); d != drivers_.end())
                setUpdating(frameClock, d->second, true);
        });
    // A redraw only queues work, but runs from a copy all the same, so a
    // decoration may leave the clock from its own redraw.
    std::vector<std::function<void()>> due;
    for (const auto& [owner, r] : redraws_)
        if (r.frameClock == frameClock)
            due.push_back(r.redraw);
    for (const auto& redraw : due)
        redraw();
}

}  // namespace orvo
