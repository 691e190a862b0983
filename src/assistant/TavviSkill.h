#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Records.h"
#include "platform/Uuid.h"

namespace orvo {

// A named, reusable instruction for the assistant: the user types "/" and its
// name, and the instruction goes to the assistant as the question.
struct TavviSkill {
    Uuid id;
    std::string name;         // lower case, without "/" or white space once stored
    std::string instruction;  // the text sent as the question
    bool builtIn = false;

    bool operator==(const TavviSkill&) const = default;

    // The stored form: "id", "name", "instruction" and "builtIn", all required.
    Records::Json toJson() const;
    static std::optional<TavviSkill> fromJson(const nlohmann::json& json);
};

}  // namespace orvo
