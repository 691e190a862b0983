/*
 * Keeps the skill list in memory and mirrors it to the defaults database. The constructor reads
 * the stored list; add() and remove() each copy the current list, change the copy, publish it and
 * then save what was published. Lookups go through the built-in skills first and the user's after
 * them, while only the user's are ever written.
 */
#include "assistant/SkillStore.h"

#include <glib.h>

#include "platform/Records.h"
#include "platform/SharedInstance.h"
#include "platform/Unicode.h"

namespace orvo {

namespace {

// Repairs malformed UTF-8, which the character walk in normalizedName() relies on. GLib returns a
// new string that must be freed here.
std::string valid(std::string_view text) {
    char* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(repaired);
    g_free(repaired);
    return out;
}

// White space and line breaks as a skill's name knows them: the space
// separators, the tab and the line and paragraph breaks.
bool separates(gunichar c) {
    // Unicode classes these as control characters, so the category switch below would miss them.
    if (c == '\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85)
        return true;
    switch (g_unichar_type(c)) {
        case G_UNICODE_SPACE_SEPARATOR:
        case G_UNICODE_LINE_SEPARATOR:
        case G_UNICODE_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return false;
    }
}

// A text shorter than the start compares unequal, since substr clamps its length.
bool beginsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

}  // namespace

SkillStore& SkillStore::shared() {
    // Reset with the defaults database it reads, so it never outlives it.
    static SharedInstance<SkillStore> store([] { return std::make_unique<SkillStore>(); });
    return store.get();
}

const std::vector<TavviSkill>& SkillStore::builtIn() {
    static const std::vector<TavviSkill> skills = [] {
        const std::pair<const char*, const char*> table[] = {
            {"sum", "Sum up the page in three short lines."},
            {"compare", "Compare these pages: what they share, how they differ, and which fits best."},
            {"todo", "Turn the page into a short to-do list."},
            {"explain", "Explain the page simply, as if to a friend."},
            {"translate", "Translate the main points of the page into English."},
        };
        std::vector<TavviSkill> list;
        for (const auto& [name, instruction] : table)
            list.push_back({Uuid::random(), name, instruction, true});
        return list;
    }();
    return skills;
}

SkillStore::SkillStore(Defaults& defaults) : defaults_(defaults) {
    custom_.set(Records::readList<TavviSkill>(defaults_, key));
}

std::vector<TavviSkill> SkillStore::matching(std::string_view query) const {
    // The query is lower-cased but not normalized: "SU" finds "sum", while "/su" does not.
    const std::string q = Unicode::lowercased(query);
    std::vector<TavviSkill> kept;
    auto keep = [&](const TavviSkill& skill) {
        if (q.empty() || beginsWith(Unicode::lowercased(skill.name), q))
            kept.push_back(skill);
    };
    for (const auto& skill : builtIn())
        keep(skill);
    for (const auto& skill : custom_.get())
        keep(skill);
    return kept;
}

// Works character by character without merging runs: "/My Skill" becomes "my-skill", and two
// spaces in a row become two hyphens.
std::string SkillStore::normalizedName(std::string_view name) {
    const std::string lower = Unicode::lowercased(valid(name));
    std::string out;
    out.reserve(lower.size());
    for (const char* p = lower.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c == '/')
            continue;
        if (separates(c))
            out.push_back('-');
        else
            out.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
    }
    return out;
}

std::optional<TavviSkill> SkillStore::add(std::string_view name, std::string_view instruction) {
    const std::string n = normalizedName(name);
    const std::string i = Unicode::trimmed(valid(instruction));
    if (n.empty() || i.empty())
        return std::nullopt;
    // Both sides are compared in stored form, so "Sum" or "/sum" collides with the built-in "sum".
    auto taken = [&](const TavviSkill& skill) { return skill.name == n; };
    if (std::any_of(builtIn().begin(), builtIn().end(), taken) ||
        std::any_of(custom_.get().begin(), custom_.get().end(), taken))
        return std::nullopt;
    TavviSkill skill{Uuid::random(), n, Unicode::prefix(i, instructionLimit), false};
    auto list = custom_.get();
    list.push_back(skill);
    // Publishing comes before save(), which writes whatever custom_ holds at that moment.
    custom_.set(std::move(list));
    save();
    return skill;
}

void SkillStore::remove(const TavviSkill& skill) {
    auto list = custom_.get();
    // Matching goes by id, so a skill whose other fields differ from the stored copy is still
    // found.
    std::erase_if(list, [&](const TavviSkill& other) { return other.id == skill.id; });
    custom_.set(std::move(list));
    save();
}

void SkillStore::save() {
    Records::writeList(defaults_, key, custom_.get());
}

}  // namespace orvo
