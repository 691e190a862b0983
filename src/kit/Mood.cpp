/*
 * Maps moods to their raw strings and back, with one switch serving both directions so that they
 * can't disagree.
 */
#include "kit/Mood.h"

namespace orvo::Moods {

std::string_view rawValue(Mood mood) {
    switch (mood) {
        case Mood::idle:
            return "idle";
        case Mood::happy:
            return "happy";
        case Mood::music:
            return "music";
        case Mood::sleepy:
            return "sleepy";
        case Mood::listening:
            return "listening";
        case Mood::thinking:
            return "thinking";
        case Mood::surprised:
            return "surprised";
        case Mood::talking:
            return "talking";
        case Mood::curious:
            return "curious";
    }
    // Reached only by a value that is none of the enumerators.
    return "idle";
}

std::optional<Mood> fromRawValue(std::string_view raw) {
    // A mood missing from `all` would never be found, even with a raw value.
    for (Mood mood : all)
        if (rawValue(mood) == raw)
            return mood;
    return std::nullopt;
}

}  // namespace orvo::Moods
