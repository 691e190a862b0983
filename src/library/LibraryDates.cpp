/*
 * Compares both times by their start of day; when these differ, GLib formats the date in local
 * time.
 */
#include "library/LibraryDates.h"

#include <glib.h>

#include "platform/Dates.h"

namespace orvo::LibraryDates {

std::string dayLabel(Clock::time_point dayStart, Clock::time_point now) {
    if (Dates::startOfDay(dayStart) == Dates::startOfDay(now))
        return "Today";
    // Floor rounds down even before 1970: -0.5 s becomes -1, not 0.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(dayStart).time_since_epoch().count();
    GDateTime* local = g_date_time_new_from_unix_local(seconds);
    // Null means a time outside GDateTime's range.
    if (!local)
        return "";
    gchar* text = g_date_time_format(local, "%A, %-d %B %Y");
    g_date_time_unref(local);
    std::string label = text ? text : "";
    g_free(text);
    return label;
}

}  // namespace orvo::LibraryDates
