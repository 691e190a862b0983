#pragma once

#include <vector>

#include <adwaita.h>
#include <sigc++/sigc++.h>

namespace orvo {

class SkillStore;

// The user's skills in the settings form: one row per skill of the store,
// in the store's order, each with a button that deletes it at once; a note
// in their place while there are none. Built-in skills are never listed.
// The rows follow the store for as long as this object lives; the section
// owns them and they stay at its end.
class SkillSettingsRows : public sigc::trackable {
  public:
    static constexpr const char* emptyNote =
        "Your skills appear here. Type / in the Tavvi panel and choose New skill.";

    // Appends the rows to `section`.
    SkillSettingsRows(SkillStore& store, AdwPreferencesGroup* section);
    ~SkillSettingsRows();
    SkillSettingsRows(const SkillSettingsRows&) = delete;
    SkillSettingsRows& operator=(const SkillSettingsRows&) = delete;

    // The rows shown now: the note alone, or one per skill.
    const std::vector<GtkWidget*>& rows() const { return rows_; }

  private:
    void update();

    SkillStore& store_;
    AdwPreferencesGroup* section_;
    // Each held by us too, so that it outlives a press of its own button.
    std::vector<GtkWidget*> rows_;
    sigc::connection changed_;
};

}  // namespace orvo
