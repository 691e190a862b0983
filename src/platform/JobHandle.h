#pragma once

#include <memory>
#include <utility>

namespace orvo {

// Owns one job that runs on the main loop: destroying or cancelling the
// handle stops the job, and its completion is never called after that.
// Each kind of job defines `cancel()` and `isRunning()` for its own handle,
// where the job is known, and declares them beside its handle type.
template <class Job>
class JobHandle {
  public:
    JobHandle() = default;
    explicit JobHandle(std::shared_ptr<Job> job) : job_(std::move(job)) {}
    ~JobHandle() { cancel(); }
    JobHandle(JobHandle&&) noexcept = default;
    JobHandle& operator=(JobHandle&& other) noexcept {
        if (this != &other) {
            cancel();
            job_ = std::move(other.job_);
        }
        return *this;
    }
    void cancel();
    bool isRunning() const;

  private:
    std::shared_ptr<Job> job_;
};

}  // namespace orvo
