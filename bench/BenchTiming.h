#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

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

}  // namespace orvo::bench
