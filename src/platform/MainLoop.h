#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <gio/gio.h>

#include "platform/GObjectRef.h"

namespace orvo {

// A one-shot or repeating timer on the main loop, cancelled when destroyed
// or reset, so its callback never outlives its owner.
class Timer {
  public:
    Timer() = default;
    ~Timer() { cancel(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    Timer(Timer&& other) noexcept;
    Timer& operator=(Timer&& other) noexcept;

    static Timer after(std::chrono::milliseconds delay, std::function<void()> fire);
    static Timer every(std::chrono::milliseconds interval, std::function<void()> fire);

    void cancel();
    bool isActive() const { return state_ && state_->source != 0; }

  private:
    struct State {
        guint source = 0;
        bool repeat = false;
        std::function<void()> fire;
    };
    static gboolean dispatch(gpointer data);
    static Timer start(std::chrono::milliseconds delay, bool repeat, std::function<void()> fire);
    std::shared_ptr<State> state_;
};

// A cancellation token for asynchronous work, over GCancellable so it can be
// handed to GIO calls as it is.
class Cancellable {
  public:
    Cancellable() : cancellable_(GRef<GCancellable>::adopt(g_cancellable_new())) {}
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;

    void cancel() { g_cancellable_cancel(cancellable_.get()); }
    bool isCancelled() const { return g_cancellable_is_cancelled(cancellable_.get()); }
    GCancellable* get() const { return cancellable_.get(); }

  private:
    GRef<GCancellable> cancellable_;
};

// Runs the default main context until `done` returns true or the deadline
// passes; returns whether `done` became true. For tools and tests that wait
// on asynchronous work from a synchronous caller.
bool runMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline);

}  // namespace orvo
