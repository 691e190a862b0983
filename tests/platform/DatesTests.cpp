#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/Dates.h"

using namespace orvo;
using namespace std::chrono_literals;
using Clock = Dates::Clock;

namespace {

// 2024-01-01 00:00:00 UTC.
const Clock::time_point newYear = Clock::time_point(1704067200s);

// Runs a case in the given time zone and puts the process's zone back after.
class InZone {
  public:
    explicit InZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~InZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    InZone(const InZone&) = delete;
    InZone& operator=(const InZone&) = delete;

  private:
    std::optional<std::string> old_;
};

struct DayCase {
    const char* zone;
    Clock::time_point moment;
    Clock::time_point start;
};

}  // namespace

TEST(Dates, StartOfDayIsTheLocalMidnightOfTheMoment) {
    // Local midnight of New Year's day: at 00:00 UTC, 18:30 UTC the day
    // before 5:30 east of it, 03:00 UTC 3 hours west of it.
    const auto east = newYear - 5h - 30min;
    const auto west = newYear + 3h;
    const DayCase cases[] = {
        {"UTC", newYear + 9h + 5min, newYear}, {"UTC", newYear, newYear},
        {"UTC", newYear - 1us, newYear - 24h}, {"UTC", newYear + 24h - 1s, newYear},
        {"XYZ-05:30", east + 10h, east},       {"XYZ-05:30", east, east},
        {"XYZ-05:30", east - 1us, east - 24h}, {"XYZ-05:30", newYear, east},
        {"XYZ+03", newYear, west - 24h},       {"XYZ+03", west + 23h + 59min + 59s, west},
    };
    for (const auto& c : cases) {
        InZone zone(c.zone);
        EXPECT_EQ(Dates::startOfDay(c.moment), c.start)
            << c.zone << " at " << c.moment.time_since_epoch().count();
    }
}

TEST(Dates, ThirtyDaysBeforeKeepsTheLocalTimeOfDay) {
    struct Case {
        const char* zone;
        Clock::time_point moment;
        Clock::time_point then;
    };
    // 2024-04-15 10:00 UTC is noon in summer time in central Europe; thirty
    // days before, noon was in winter time, an hour later in UTC.
    const auto april = Clock::time_point(1713175200s);
    const Case cases[] = {
        {"UTC", newYear + 1us, newYear - 30 * 24h + 1us},
        {"XYZ-05:30", newYear - 1us, newYear - 30 * 24h - 1us},
        {"XYZ+03", newYear + 1h + 250ms, newYear - 30 * 24h + 1h + 250ms},
        {"CET-1CEST,M3.5.0,M10.5.0/3", april, april - 30 * 24h + 1h},
    };
    for (const auto& c : cases) {
        InZone zone(c.zone);
        EXPECT_EQ(Dates::thirtyDaysBefore(c.moment), c.then) << c.zone;
    }
}

TEST(Dates, TimeOfDayIsLocalWithoutSeconds) {
    // The tests run in the C locale, whose times read "%H:%M:%S".
    const struct {
        const char* zone;
        Clock::time_point moment;
        const char* text;
    } cases[] = {
        {"UTC", newYear + 9h + 5min + 59s, "09:05"},
        {"XYZ-05:30", newYear, "05:30"},
        {"XYZ+03", newYear - 1s, "20:59"},
    };
    for (const auto& c : cases) {
        InZone zone(c.zone);
        EXPECT_EQ(Dates::timeOfDay(c.moment), c.text) << c.zone;
    }
}

TEST(Dates, ShortTimeFormatKeepsTheLocalesClockAndDropsTheSeconds) {
    // Time formats as locales write them (their T_FMT); only the C locale is
    // installed here, so the rule is checked on the formats themselves.
    const struct {
        const char* localeFormat;
        const char* shortFormat;
    } cases[] = {
        {"%H:%M:%S", "%H:%M"},                  // the C locale: 24-hour
        {"%T", "%H:%M"},                        // the same, written short
        {"%r", "%l:%M %p"},                     // 12-hour, no leading zero
        {"%I:%M:%S %p", "%I:%M %p"},            // 12-hour, leading zero kept
        {"%l:%M:%S %p", "%l:%M %p"},            // 12-hour, spelled out
        {"%p %I:%M:%S", "%p %I:%M"},            // the mark first
        {"%H.%M.%S", "%H.%M"},                  // full stops between
        {"%k:%M:%S", "%k:%M"},                  // 24-hour without a leading zero
        {"%H時%M分%S秒", "%H時%M分"},           // the unit goes with the seconds
        {"%p %I시 %M분 %S초", "%p %I시 %M분"},  // units and spaces
        {"%H:%M", "%H:%M"},                     // nothing to take out
        {"%I:%M %p", "%I:%M %p"},
        {"", "%H:%M"},  // no format at all: 24-hour
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dates::shortTimeFormat(c.localeFormat), c.shortFormat) << c.localeFormat;
}

TEST(Dates, ShortFormatsWriteTheTimeOnTheLocalesClock) {
    // The formats above, applied: what a time of day reads like in each style.
    std::tm afternoon{};
    afternoon.tm_hour = 15;
    afternoon.tm_min = 4;
    const struct {
        const char* localeFormat;
        const char* text;
    } cases[] = {
        {"%H:%M:%S", "15:04"},
        {"%r", " 3:04 PM"},  // the padding of %l is trimmed by timeOfDay
        {"%I:%M:%S %p", "03:04 PM"},
        {"%H.%M.%S", "15.04"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        const auto size =
            std::strftime(buffer, sizeof buffer, Dates::shortTimeFormat(c.localeFormat).c_str(), &afternoon);
        EXPECT_EQ(std::string(buffer, size), c.text) << c.localeFormat;
    }
}
