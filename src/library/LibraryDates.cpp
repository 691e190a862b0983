#include "library/LibraryDates.h"

#include <langinfo.h>

#include <glib.h>

namespace orvo::LibraryDates {
namespace {

GDateTime* localDateTime(Clock::time_point moment) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(moment.time_since_epoch()).count();
    GDateTime* utc = g_date_time_new_from_unix_utc(0);
    GDateTime* at = g_date_time_add(utc, micros);
    g_date_time_unref(utc);
    if (!at)
        return nullptr;
    GDateTime* local = g_date_time_to_local(at);
    g_date_time_unref(at);
    return local;
}

Clock::time_point timePoint(GDateTime* dateTime) {
    const auto micros = g_date_time_to_unix(dateTime) * 1000000 + g_date_time_get_microsecond(dateTime);
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(micros)));
}

std::string format(Clock::time_point moment, const std::string& pattern) {
    GDateTime* local = localDateTime(moment);
    if (!local)
        return "";
    gchar* text = g_date_time_format(local, pattern.c_str());
    g_date_time_unref(local);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// The locale's time pattern with the seconds taken out, along with the
// separator in front of them.
std::string shortTimePattern() {
    std::string pattern = nl_langinfo(T_FMT);
    if (pattern.empty())
        pattern = "%H:%M";
    for (auto [whole, shorter] : {std::pair{"%T", "%H:%M"}, std::pair{"%r", "%I:%M %p"}})
        for (auto at = pattern.find(whole); at != std::string::npos; at = pattern.find(whole))
            pattern.replace(at, 2, shorter);
    if (auto at = pattern.find("%S"); at != std::string::npos) {
        const auto from = at > 0 && pattern[at - 1] != '%' && pattern[at - 1] != ' ' ? at - 1 : at;
        pattern.erase(from, at + 2 - from);
    }
    return pattern;
}

}  // namespace

Clock::time_point startOfDay(Clock::time_point moment) {
    GDateTime* local = localDateTime(moment);
    if (!local)
        return moment;
    GDateTime* midnight =
        g_date_time_new(g_date_time_get_timezone(local), g_date_time_get_year(local),
                        g_date_time_get_month(local), g_date_time_get_day_of_month(local), 0, 0, 0);
    g_date_time_unref(local);
    if (!midnight)
        return moment;
    const auto start = timePoint(midnight);
    g_date_time_unref(midnight);
    return start;
}

std::string timeOfDay(Clock::time_point moment) {
    std::string text = format(moment, shortTimePattern());
    // A pattern that ended in the seconds leaves a blank behind.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string dayLabel(Clock::time_point dayStart, Clock::time_point now) {
    if (startOfDay(dayStart) == startOfDay(now))
        return "Today";
    return format(dayStart, "%A, %-d %B %Y");
}

}  // namespace orvo::LibraryDates
