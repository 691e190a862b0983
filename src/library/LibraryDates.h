#pragma once

#include <chrono>
#include <string>

// The calendar arithmetic and date texts of the library, in the user's time
// zone and locale.
namespace orvo::LibraryDates {

using Clock = std::chrono::system_clock;

// The first moment of the local calendar day that holds `moment`.
Clock::time_point startOfDay(Clock::time_point moment);

// The local time of day of `moment` as the user's locale writes it, without
// the seconds and without the date.
std::string timeOfDay(Clock::time_point moment);

// The label of the day that starts at `dayStart`: "Today" for the day that
// holds `now`, else the weekday, day, month and year as the user's locale
// writes a full date.
std::string dayLabel(Clock::time_point dayStart, Clock::time_point now);

}  // namespace orvo::LibraryDates
