#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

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
