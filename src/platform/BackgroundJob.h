#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/MainLoop.h"

namespace orvo {

// Runs a piece of blocking work (reading files, a database, an archive) on a
// worker thread and hands its result to the main loop. The work receives the
// job's cancellation token and should look at it between steps; the result is
// delivered on the main loop of the thread that started the job, and never
// after the job was cancelled or its handle destroyed.
//
// The work runs while the caller goes on, so it must capture only what it
// owns: copies of plain data, never widgets, stores or `this`. It must not
// throw; a failure is part of its result.
class BackgroundJob {
  public:
    BackgroundJob() = default;
    ~BackgroundJob() { cancel(); }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;
    BackgroundJob(BackgroundJob&&) noexcept = default;
    BackgroundJob& operator=(BackgroundJob&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }

    template <class Result>
    [[nodiscard]] static BackgroundJob run(std::function<Result(const Cancellable&)> work,
                                           std::function<void(Result)> done) {
        auto result = std::make_shared<std::optional<Result>>();
        return start([work = std::move(work),
                      result](const Cancellable& cancellable) { result->emplace(work(cancellable)); },
                     [done = std::move(done), result] {
                         if (*result && done)
                             done(std::move(**result));
                     });
    }

    // Asks the work to stop and drops its result; `done` is not called.
    void cancel();
    // Whether the result is still to be delivered.
    bool isRunning() const;

    struct State;

  private:
    static BackgroundJob start(std::function<void(const Cancellable&)> work, std::function<void()> deliver);

    std::shared_ptr<State> state_;
};

}  // namespace orvo
