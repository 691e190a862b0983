#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/TavviSkill.h"
#include "platform/Defaults.h"
#include "platform/Published.h"

namespace orvo {

// The assistant's skills for the whole application: five built in, kept in
// memory only, and the user's own, stored as a JSON list in the defaults
// database. Every window and the settings window share the one store.
class SkillStore {
  public:
    static constexpr std::string_view key = "tavviSkills";
    static constexpr std::size_t instructionLimit = 600;

    // The application's store, made on first use.
    static SkillStore& shared();
    // The five built-in skills, made once per run with fresh ids.
    static const std::vector<TavviSkill>& builtIn();

    // Loads the user's skills; stored data that does not decode leaves them
    // empty and stays as it is until the next add or remove writes the list.
    explicit SkillStore(Defaults& defaults = Defaults::standard());
    SkillStore(const SkillStore&) = delete;
    SkillStore& operator=(const SkillStore&) = delete;

    // The user's skills, in the order they were added.
    Published<std::vector<TavviSkill>>& custom() { return custom_; }
    const std::vector<TavviSkill>& customSkills() const { return custom_.get(); }

    // The built-in skills, then the user's, whose names begin with the query
    // without regard to case; all of them for an empty query.
    std::vector<TavviSkill> matching(std::string_view query) const;
    // Makes, stores and returns a skill of the user's; none when the name or
    // the instruction is unusable or the name is taken.
    std::optional<TavviSkill> add(std::string_view name, std::string_view instruction);
    // Removes the user's skill with that id and stores the list, also when
    // nothing was removed.
    void remove(const TavviSkill& skill);

    // The name as it is stored: lower case, "/" removed, and each white-space
    // or line-break character turned into "-".
    static std::string normalizedName(std::string_view name);

  private:
    void save();

    Defaults& defaults_;
    Published<std::vector<TavviSkill>> custom_;
};

}  // namespace orvo
