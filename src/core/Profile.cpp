/*
 * Gives a profile its built-in identity, its JSON record, its hash and the names of its own stored
 * records. toJson() and fromJson() must keep to the same four keys, and defaultsKey() builds on
 * the id's text, so a change to either cuts profiles off from what they stored.
 */
#include "core/Profile.h"

#include <limits>

#include "platform/Unicode.h"

namespace orvo {

const Uuid& Profile::personalID() {
    // Parsed once, on first use. The literal has to stay a valid UUID, since the result is
    // dereferenced unchecked.
    static const Uuid id = *Uuid::parse("00000000-0000-0000-0000-00000000F00D");
    return id;
}

Profile Profile::makePersonal() {
    return Profile{personalID(), "Personal", "person.fill", 10};
}

std::string Profile::defaultsKey(std::string_view base) const {
    std::string key(base);
    if (isPersonal())
        return key;
    key += '.';
    key += id.string();
    return key;
}

Records::Json Profile::toJson() const {
    Records::Json object;
    object["id"] = id.string();
    object["name"] = name;
    object["icon"] = icon;
    object["color"] = color;
    return object;
}

std::optional<Profile> Profile::fromJson(const nlohmann::json& object) {
    auto id = Records::uuid(object, "id");
    auto name = Records::string(object, "name");
    auto icon = Records::string(object, "icon");
    auto color = Records::integer(object, "color");
    if (!id || !name || !icon || !color)
        return std::nullopt;
    // Checked before the cast: 2147483648 is refused here instead of being narrowed to another
    // colour.
    if (*color < std::numeric_limits<int>::min() || *color > std::numeric_limits<int>::max())
        return std::nullopt;
    return Profile{*id, Unicode::prefix(*name, maxNameLength), std::move(*icon), static_cast<int>(*color)};
}

}  // namespace orvo

// Takes in the same fields as operator==, so equal profiles hash alike.
std::size_t std::hash<orvo::Profile>::operator()(const orvo::Profile& profile) const noexcept {
    std::size_t seed = std::hash<orvo::Uuid>{}(profile.id);
    const auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(std::hash<std::string>{}(profile.name));
    mix(std::hash<std::string>{}(profile.icon));
    mix(std::hash<int>{}(profile.color));
    return seed;
}
