#include "platform/Records.h"

#include <cmath>

namespace orvo::Records {

double secondsSinceReference(Clock::time_point date) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(date.time_since_epoch()).count();
    return static_cast<double>(micros) / 1e6 - referenceEpoch;
}

Clock::time_point dateFromReference(double seconds) {
    const auto micros = std::llround((seconds + referenceEpoch) * 1e6);
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(micros)));
}

std::string encode(const Json& record) {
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
    auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

std::optional<std::string> string(const nlohmann::json& object, const char* field) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(field);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::optional<Uuid> uuid(const nlohmann::json& object, const char* field) {
    auto text = string(object, field);
    return text ? Uuid::parse(*text) : std::nullopt;
}

std::optional<Url> url(const nlohmann::json& object, const char* field) {
    auto text = string(object, field);
    return text ? Url::parse(*text) : std::nullopt;
}

std::optional<Clock::time_point> date(const nlohmann::json& object, const char* field) {
    auto seconds = number(object, field);
    return seconds ? std::optional(dateFromReference(*seconds)) : std::nullopt;
}

std::optional<bool> boolean(const nlohmann::json& object, const char* field) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(field);
    if (it == object.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<std::int64_t> integer(const nlohmann::json& object, const char* field) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(field);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<std::int64_t>();
}

std::optional<double> number(const nlohmann::json& object, const char* field) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(field);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

}  // namespace orvo::Records
