#include "platform/Dates.h"

#include <langinfo.h>

#include <ctime>
#include <memory>
#include <utility>

#include <glib.h>

#include "platform/Unicode.h"

namespace orvo::Dates {
namespace {

struct DateTimeUnref {
    void operator()(GDateTime* date) const { g_date_time_unref(date); }
};
using DateTime = std::unique_ptr<GDateTime, DateTimeUnref>;

// The local date and time of the whole second that holds `moment`.
DateTime localSecond(Clock::time_point moment) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(moment);
    return DateTime(g_date_time_new_from_unix_local(seconds.time_since_epoch().count()));
}

Clock::time_point timePoint(GDateTime* date) {
    return Clock::time_point(std::chrono::seconds(g_date_time_to_unix(date)));
}

}  // namespace

Clock::time_point startOfDay(Clock::time_point moment) {
    // Outside the calendar's years there is no local day to speak of.
    const DateTime local = localSecond(moment);
    if (!local)
        return moment;
    const DateTime midnight(g_date_time_new_local(g_date_time_get_year(local.get()),
                                                  g_date_time_get_month(local.get()),
                                                  g_date_time_get_day_of_month(local.get()), 0, 0, 0));
    return midnight ? timePoint(midnight.get()) : moment;
}

Clock::time_point thirtyDaysBefore(Clock::time_point moment) {
    constexpr int days = 30;
    const auto fraction = moment - std::chrono::floor<std::chrono::seconds>(moment);
    const DateTime local = localSecond(moment);
    const DateTime then(local ? g_date_time_add_days(local.get(), -days) : nullptr);
    if (!then)
        return moment - std::chrono::hours(24 * days);
    return timePoint(then.get()) + fraction;
}

std::string shortTimeFormat(std::string_view localeFormat) {
    std::string format(localeFormat);
    if (format.empty())
        return "%H:%M";
    // The composite conversions carry seconds of their own: "%r" is the
    // 12-hour clock, whose short form has no leading zero.
    for (auto [whole, shorter] : {std::pair{"%T", "%H:%M"}, std::pair{"%r", "%l:%M %p"}})
        for (auto at = format.find(whole); at != std::string::npos; at = format.find(whole))
            format.replace(at, 2, shorter);
    const auto at = format.find("%S");
    if (at == std::string::npos)
        return format;
    // The seconds go with one separator before them (":", ".", a space) and
    // with the unit some languages write after them ("秒", "초"): the bytes
    // up to the next conversion or space. A separator that is itself a word
    // of the language stays whole.
    std::size_t from = at;
    if (at > 0 && format[at - 1] != '%' && static_cast<unsigned char>(format[at - 1]) < 0x80 &&
        !(at > 1 && format[at - 2] == '%'))
        from = at - 1;
    std::size_t to = at + 2;
    while (to < format.size() && format[to] != '%' && format[to] != ' ' &&
           static_cast<unsigned char>(format[to]) >= 0x80)
        ++to;
    format.erase(from, to - from);
    return format;
}

std::string timeOfDay(Clock::time_point moment) {
    const std::string format = shortTimeFormat(nl_langinfo(T_FMT));
    const std::time_t seconds = Clock::to_time_t(moment);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return "";
    char buffer[64];
    const auto size = std::strftime(buffer, sizeof buffer, format.c_str(), &local);
    return Unicode::trimmedOfSpaces(std::string_view(buffer, size));
}

}  // namespace orvo::Dates
