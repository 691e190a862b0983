/*
 * Converts a skill to a JSON object and back under the same four keys, so a key changed on one
 * side has to change on the other.
 */
#include "assistant/TavviSkill.h"

namespace orvo {

Records::Json TavviSkill::toJson() const {
    Records::Json json = Records::Json::object();
    json["id"] = id.string();
    json["name"] = name;
    json["instruction"] = instruction;
    json["builtIn"] = builtIn;
    return json;
}

std::optional<TavviSkill> TavviSkill::fromJson(const nlohmann::json& json) {
    auto id = Records::uuid(json, "id");
    auto name = Records::string(json, "name");
    auto instruction = Records::string(json, "instruction");
    auto builtIn = Records::boolean(json, "builtIn");
    // Tests presence, not value: a stored builtIn of false still passes.
    if (!id || !name || !instruction || !builtIn)
        return std::nullopt;
    return TavviSkill{*id, std::move(*name), std::move(*instruction), *builtIn};
}

}  // namespace orvo
