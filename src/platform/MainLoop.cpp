/*
 * Runs callbacks from GLib timeouts and lets a synchronous caller drive the default main context.
 * A timer and its GLib source share one State, whose `source` id is 0 whenever nothing is
 * scheduled; start() fills it, and dispatch() and cancel() clear it.
 */
#include "platform/MainLoop.h"

namespace orvo {

Timer::Timer(Timer&& other) noexcept : state_(std::move(other.state_)) {}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        // Without this the old source would keep firing, since it holds its own reference to the
        // state.
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

gboolean Timer::dispatch(gpointer data) {
    // Keep the state alive for the call: a timer destroyed from inside its
    // own callback must not free the function that runs.
    auto state = *static_cast<std::shared_ptr<State>*>(data);
    // Cleared before the call, so that cancel() from inside the callback does not remove a source
    // that is about to end anyway.
    if (!state->repeat)
        state->source = 0;
    if (state->fire)
        state->fire();
    return state->repeat && state->source != 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

Timer Timer::start(std::chrono::milliseconds delay, bool repeat, std::function<void()> fire) {
    Timer timer;
    timer.state_ = std::make_shared<State>();
    timer.state_->repeat = repeat;
    timer.state_->fire = std::move(fire);
    // The source owns this pointer, and GLib frees it through the notify function however the
    // source ends.
    auto* holder = new std::shared_ptr<State>(timer.state_);
    timer.state_->source =
        g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), &Timer::dispatch, holder,
                           [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
    return timer;
}

Timer Timer::after(std::chrono::milliseconds delay, std::function<void()> fire) {
    return start(delay, false, std::move(fire));
}

Timer Timer::every(std::chrono::milliseconds interval, std::function<void()> fire) {
    return start(interval, true, std::move(fire));
}

void Timer::cancel() {
    if (state_ && state_->source != 0) {
        g_source_remove(state_->source);
        state_->source = 0;
    }
}

// `done` is tested before the deadline, so a condition that already holds succeeds even with a
// deadline of zero. Iterations don't block; an idle one sleeps for 1 ms.
bool runMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    }
    return true;
}

}  // namespace orvo
