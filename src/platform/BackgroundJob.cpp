#include "platform/BackgroundJob.h"

#include <gio/gio.h>

namespace orvo {

struct BackgroundJob::State {
    Cancellable cancellable;
    std::function<void(const Cancellable&)> work;
    std::function<void()> deliver;
    bool finished = false;
};

namespace {

// The task's data: one reference to the job's state, held until the task is
// done with it on whichever thread drops it last.
using StateRef = std::shared_ptr<BackgroundJob::State>;

}  // namespace

BackgroundJob BackgroundJob::start(std::function<void(const Cancellable&)> work,
                                   std::function<void()> deliver) {
    BackgroundJob job;
    job.state_ = std::make_shared<State>();
    job.state_->work = std::move(work);
    job.state_->deliver = std::move(deliver);

    // The completion runs on the main context of the calling thread, whether
    // or not the job was cancelled; it decides there whether to deliver.
    GTask* task = g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            auto* state = static_cast<StateRef*>(g_task_get_task_data(G_TASK(result)));
            const StateRef keep = *state;
            keep->finished = true;
            if (!keep->cancellable.isCancelled() && keep->deliver) {
                auto deliver = std::move(keep->deliver);
                deliver();
            }
            keep->deliver = nullptr;
        },
        nullptr);
    g_task_set_task_data(task, new StateRef(job.state_),
                         [](gpointer data) { delete static_cast<StateRef*>(data); });
    g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
        auto* state = static_cast<StateRef*>(data);
        if (!(*state)->cancellable.isCancelled())
            (*state)->work((*state)->cancellable);
        // Whatever the work captured goes now, on the worker.
        (*state)->work = nullptr;
        g_task_return_boolean(running, TRUE);
    });
    g_object_unref(task);
    return job;
}

void BackgroundJob::cancel() {
    if (state_) {
        state_->cancellable.cancel();
        state_.reset();
    }
}

bool BackgroundJob::isRunning() const {
    return state_ && !state_->finished;
}

}  // namespace orvo
