#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Defaults.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

// Stored records: JSON in the defaults database, always the whole list.
// Records are written compact, with their fields in declaration order, "/"
// written as "\/", UUIDs upper-case, URLs as absolute strings, dates as
// seconds since 2001-01-01 with a fraction and absent optionals left out.
// Readers accept the fields in any order; a list that does not decode reads
// as empty.
namespace orvo::Records {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::system_clock;

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr double referenceEpoch = 978307200.0;

double secondsSinceReference(Clock::time_point date);
// Whether seconds since the reference date name a moment the clock can hold.
bool isDate(double seconds);
// The moment; one the clock cannot hold gives its nearest end.
Clock::time_point dateFromReference(double seconds);

std::string encode(const Json& record);
Bytes encodeData(const Json& record);
std::optional<nlohmann::json> decode(std::string_view text);

// Field readers for `fromJson` functions: none when the field is missing or
// of the wrong type, and a date none when the clock cannot hold it.
std::optional<std::string> string(const nlohmann::json& object, const char* field);
std::optional<Uuid> uuid(const nlohmann::json& object, const char* field);
std::optional<Url> url(const nlohmann::json& object, const char* field);
std::optional<Clock::time_point> date(const nlohmann::json& object, const char* field);
std::optional<bool> boolean(const nlohmann::json& object, const char* field);
std::optional<std::int64_t> integer(const nlohmann::json& object, const char* field);
std::optional<double> number(const nlohmann::json& object, const char* field);

// A record type R has `Json toJson() const` and
// `static std::optional<R> fromJson(const nlohmann::json&)`.
// The records of a stored list's text; empty when it does not decode.
template <class R>
std::vector<R> decodeList(std::string_view text) {
    std::vector<R> list;
    auto json = decode(text);
    if (!json || !json->is_array())
        return list;
    list.reserve(json->size());
    for (const auto& element : *json) {
        auto record = R::fromJson(element);
        if (!record)
            return {};
        list.push_back(std::move(*record));
    }
    return list;
}

template <class R>
std::vector<R> readList(const Defaults& defaults, std::string_view key) {
    auto data = defaults.dataValue(key);
    if (!data)
        return {};
    return decodeList<R>(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

template <class R>
Bytes encodeList(const std::vector<R>& list) {
    Json array = Json::array();
    for (const auto& record : list)
        array.push_back(record.toJson());
    return encodeData(array);
}

template <class R>
bool writeList(Defaults& defaults, std::string_view key, const std::vector<R>& list) {
    return defaults.setData(key, encodeList(list));
}

}  // namespace orvo::Records
