#pragma once

#include <chrono>
#include <functional>
#include <map>

#include <gdk/gdk.h>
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
// The ticks come from the frame clocks of the windows the decorations show
// in: a frame ticks the decorations on its clock when the last tick is at
// least `interval` behind it, so every decoration of a window redraws in the
// same frame. Between ticks the clock is left alone, as its frames would be
// empty, and asked for frames again just before the next tick is due: a
// window whose display stops making frames for it (a compositor does so for
// a minimised or covered window) then wakes nothing.
//
// A decoration registers only while somebody can see it move (see
// TickingWidget), so the clock also stops when every window with one is
// minimised or hidden where the display says so.
class TimelineClock {
  public:
    using Clock = std::chrono::system_clock;

    static TimelineClock& shared();

    // The least time between two ticks of one frame clock.
    static constexpr std::chrono::milliseconds interval{33};

    // A redraw to run on the ticks of `frameClock`, identified by `owner`
    // until removed; adding an owner again moves it to the clock given.
    void add(const void* owner, GdkFrameClock* frameClock, std::function<void()> redraw);
    void remove(const void* owner);

    // The moment of the latest tick, that is of the frame it was made for;
    // the current time while nothing is registered.
    Clock::time_point date() const;

    // Whether any frame clock is kept making frames for the decorations.
    bool isRunning() const { return !drivers_.empty(); }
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
    static void onUpdate(GdkFrameClock* frameClock, gpointer self);
    void tick(GdkFrameClock* frameClock);
    Clock::time_point dateOf(gint64 frameTime);

    struct Redraw {
        GdkFrameClock* frameClock;
        std::function<void()> redraw;
    };
    // A frame clock that ticks decorations, the frame time of its last
    // tick, and whether it is asked for frames now or only once `resume`
    // fires.
    struct Driver {
        gulong handler = 0;
        gint64 lastTick = 0;
        bool ticked = false;
        bool updating = false;
        Timer resume;
    };
    void setUpdating(GdkFrameClock* frameClock, Driver& driver, bool updating);
    std::map<const void*, Redraw> redraws_;
    std::map<GdkFrameClock*, Driver> drivers_;
    Clock::time_point date_;
    // The wall-clock time at monotonic time zero, taken afresh when the
    // wall clock jumps (a suspend, a change of the system time).
    Clock::duration monotonicOrigin_{};
    bool moving_ = true;
    sigc::signal<void()> movingChanged_;
};

}  // namespace orvo
