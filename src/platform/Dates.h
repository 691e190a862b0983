#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace orvo::Dates {

using Clock = std::chrono::system_clock;

// The first moment of the local calendar day that holds `moment`.
Clock::time_point startOfDay(Clock::time_point moment);

// The same local time of day thirty calendar days before `moment`, so a
// change of daylight saving time in between moves it by that hour.
Clock::time_point thirtyDaysBefore(Clock::time_point moment);

// The local time of day of `moment` as the user's locale writes it, without
// the seconds and without the date.
std::string timeOfDay(Clock::time_point moment);

// The strftime format of hours and minutes in the style of a locale's time
// format (its T_FMT): the same clock, 12-hour or 24-hour, the same order and
// separators, with the seconds and their unit taken out.
std::string shortTimeFormat(std::string_view localeFormat);

}  // namespace orvo::Dates
