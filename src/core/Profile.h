#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Records.h"
#include "platform/Uuid.h"

namespace orvo {

// One person's or one purpose's browsing: its own session, groups, shelf,
// history, bookmarks and website data, told apart by name, symbol and colour.
struct Profile {
    Uuid id;
    std::string name;
    // A system symbol name, normally one of ProfileLook::icons().
    std::string icon;
    // An index into ProfileLook::all(); kept as it is, whatever its range.
    int color = 0;

    // The most user-perceived characters of a name: what the editor takes,
    // and where a longer stored name (a hand-edited or damaged store) is cut
    // when read, so no view ever lays out more.
    static constexpr std::size_t maxNameLength = 40;

    // "00000000-0000-0000-0000-00000000F00D": the built-in personal profile.
    static const Uuid& personalID();
    // The personal profile as made when nothing usable is stored.
    static Profile makePersonal();

    bool isPersonal() const { return id == personalID(); }

    // The profile's own form of a base defaults key: the base itself for the
    // personal profile, else the base, a full stop and the upper-case UUID.
    std::string defaultsKey(std::string_view base) const;

    bool operator==(const Profile&) const = default;

    Records::Json toJson() const;
    // All four fields are required; a colour that does not fit an int is
    // not a profile. A name longer than `maxNameLength` is cut to it.
    static std::optional<Profile> fromJson(const nlohmann::json& object);
};

}  // namespace orvo

template <>
struct std::hash<orvo::Profile> {
    std::size_t operator()(const orvo::Profile& profile) const noexcept;
};
