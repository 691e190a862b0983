#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include <glib.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "platform/Defaults.h"
#include "support/TestEnvironment.h"

namespace orvo::bench {

using Milliseconds = std::chrono::duration<double, std::milli>;

// One frame at 60 Hz, the budget of an interactive operation.
inline constexpr double frame = 16.0;

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// How long `work` takes, in milliseconds.
inline double time(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return Milliseconds(std::chrono::steady_clock::now() - start).count();
}

// The calling thread's processor time so far, in milliseconds: unlike the
// clock, it doesn't count waiting or other processes on a busy machine.
inline double threadTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The longest gap between turns of the main loop while it is watched, by
// the clock and by the main thread's processor time: on a busy machine the
// clock also counts the time other processes held the processors, which no
// change here can cut.
class PauseWatch {
  public:
    PauseWatch() {
        last_ = std::chrono::steady_clock::now();
        lastWork_ = threadTime();
        source_ = g_timeout_add_full(G_PRIORITY_HIGH, 1, &PauseWatch::turn, this, nullptr);
    }
    ~PauseWatch() { g_source_remove(source_); }
    double longest() const { return longest_; }
    double longestWork() const { return longestWork_; }

  private:
    static gboolean turn(gpointer data) {
        auto* self = static_cast<PauseWatch*>(data);
        const auto now = std::chrono::steady_clock::now();
        const double work = threadTime();
        self->longest_ = std::max(self->longest_, Milliseconds(now - self->last_).count());
        self->longestWork_ = std::max(self->longestWork_, work - self->lastWork_);
        self->last_ = now;
        self->lastWork_ = work;
        return G_SOURCE_CONTINUE;
    }
    guint source_ = 0;
    std::chrono::steady_clock::time_point last_;
    double lastWork_ = 0;
    double longest_ = 0;
    double longestWork_ = 0;
};

// Starts GTK for a benchmark of windows and stores, in a private home
// removed at exit, with tracker blocking off: it compiles its list in the
// background, which is not what is measured. False without a display.
inline bool startInPrivateHome() {
    test::makePrivateHome();
    if (!gtk_init_check()) {
        std::fprintf(stderr, "no display: run under a display or xvfb-run\n");
        return false;
    }
    Gtk::init_gtkmm_internals();
    Defaults::standard().setBool("blockTrackers", false);
    return true;
}

}  // namespace orvo::bench
