/*
 * Turns records into JSON text and back, and clock times into seconds counted from 2001 and back.
 * The typed readers all rest on field(), which hands out a value only when the caller's check
 * accepts its JSON type; uuid() and url() then parse the string, and date() tests the number's
 * range before converting it.
 */
#include "platform/Records.h"

#include <cmath>

namespace orvo::Records {

double secondsSinceReference(Clock::time_point date) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(date.time_since_epoch()).count();
    return static_cast<double>(micros) / 1e6 - referenceEpoch;
}

bool isDate(double seconds) {
    // The clock counts in nanoseconds and spans about 292 years either side
    // of 1970; a second is kept free at each end for the rounding.
    static const double limit = static_cast<double>(
        std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count() - 1);
    // The limit is on Unix seconds, hence the added epoch: 9223372036 whole seconds fit, so the
    // limit is 9223372035. NaN and infinities fail first.
    return std::isfinite(seconds) && std::fabs(seconds + referenceEpoch) < limit;
}

Clock::time_point dateFromReference(double seconds) {
    // Must precede the conversion: outside this range the nanosecond count below would overflow.
    // NaN has no nearest end and becomes the clock's epoch.
    if (!isDate(seconds))
        return std::isnan(seconds) ? Clock::time_point()
               : seconds < 0       ? Clock::time_point::min()
                                   : Clock::time_point::max();
    // Rounds because the sum of doubles can land just under a whole microsecond, which truncation
    // would turn into the one before.
    const auto micros = std::llround((seconds + referenceEpoch) * 1e6);
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(micros)));
}

std::string encode(const Json& record) {
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
    const std::string compact = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Outside strings JSON text never holds a "/", so every one of them is
    // inside a string and is escaped there.
    std::string out;
    out.reserve(compact.size() + 16);
    for (char c : compact) {
        if (c == '/')
            out += "\\/";
        else
            out.push_back(c);
    }
    return out;
}

Bytes encodeData(const Json& record) {
    const std::string text = encode(record);
    return Bytes(text.begin(), text.end());
}

std::optional<nlohmann::json> decode(std::string_view text) {
    // The final false turns exceptions off, so malformed text comes back as a discarded value.
    auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

namespace {

// The field's value when it exists and `accepts` it.
template <class T, class Accepts>
std::optional<T> field(const nlohmann::json& object, const char* name, Accepts accepts) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(name);
    // The type check also keeps get() below from throwing on a mismatch.
    if (it == object.end() || !accepts(*it))
        return std::nullopt;
    return it->template get<T>();
}

}  // namespace

std::optional<std::string> string(const nlohmann::json& object, const char* name) {
    return field<std::string>(object, name, [](const nlohmann::json& v) { return v.is_string(); });
}

std::optional<Uuid> uuid(const nlohmann::json& object, const char* name) {
    auto text = string(object, name);
    return text ? Uuid::parse(*text) : std::nullopt;
}

std::optional<Url> url(const nlohmann::json& object, const char* name) {
    auto text = string(object, name);
    return text ? Url::parse(*text) : std::nullopt;
}

std::optional<Clock::time_point> date(const nlohmann::json& object, const char* name) {
    auto seconds = number(object, name);
    // Without isDate() an out-of-range number would be clamped to an end of the clock and pass as
    // a real date.
    return seconds && isDate(*seconds) ? std::optional(dateFromReference(*seconds)) : std::nullopt;
}

std::optional<bool> boolean(const nlohmann::json& object, const char* name) {
    return field<bool>(object, name, [](const nlohmann::json& v) { return v.is_boolean(); });
}

std::optional<std::int64_t> integer(const nlohmann::json& object, const char* name) {
    // A number written with a fraction, even 3.0, is refused.
    return field<std::int64_t>(object, name, [](const nlohmann::json& v) { return v.is_number_integer(); });
}

std::optional<double> number(const nlohmann::json& object, const char* name) {
    // Integers count too, so a date stored as 86400 reads as 2001-01-02.
    return field<double>(object, name, [](const nlohmann::json& v) { return v.is_number(); });
}

}  // namespace orvo::Records
