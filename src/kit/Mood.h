#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace orvo {

// The moods of the assistant's face.
enum class Mood { idle, happy, music, sleepy, listening, thinking, surprised, talking, curious };

namespace Moods {

inline constexpr std::array<Mood, 9> all{Mood::idle,      Mood::happy,     Mood::music,
                                         Mood::sleepy,    Mood::listening, Mood::thinking,
                                         Mood::surprised, Mood::talking,   Mood::curious};

std::string_view rawValue(Mood mood);

// The mood whose raw value is exactly `raw`, else none.
std::optional<Mood> fromRawValue(std::string_view raw);

}  // namespace Moods

}  // namespace orvo
