#pragma once

#include <chrono>
#include <string>

namespace orvo::LibraryDates {

using Clock = std::chrono::system_clock;

// The label of the day that starts at `dayStart`: "Today" for the day that
// holds `now`, else the weekday, day, month and year as the user's locale
// writes a full date.
std::string dayLabel(Clock::time_point dayStart, Clock::time_point now);

}  // namespace orvo::LibraryDates
