#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <adwaita.h>
#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "core/Profile.h"
#include "core/ProfileStore.h"

namespace orvo {

// The strip of profile chips at the foot of a window's tab column: one chip
// per profile, the window's own marked, and the plus chip. A chip switches
// the window through `switchTo`; its menu edits or deletes the profile.
// Rows wrap, so every profile keeps its chip however many there are.
class ProfileSwitcher : public Gtk::Box {
  public:
    static constexpr int wideChipsPerLine = 4;

    ProfileSwitcher(BrowserStore& store,
                    ProfileStore& profiles,
                    bool narrow,
                    std::function<void(const Profile&)> switchTo);
    ~ProfileSwitcher() override;

    void setNarrow(bool narrow);

    // The chip's tooltip: the name, and for the first nine profiles the key
    // that switches to it, "Work (Alt+2)".
    static std::string tooltip(const std::vector<Profile>& list, const Profile& profile);
    // A menu item's label that shows every "_" as it is.
    static std::string literalLabel(std::string_view text);

    // The editor while one is open over the window.
    Gtk::Window* editor() const { return editor_.get(); }

    // The chips in list order, and the plus chip.
    const std::vector<Gtk::Button*>& chips() const { return chips_; }
    Gtk::Button& plusChip() { return plus_; }
    // The prefix of a chip menu's actions.
    static constexpr const char* menuPrefix = "switcher";
    // A chip's menu, as it opens on a secondary click or from the keys.
    static Glib::RefPtr<Gio::Menu> menuFor(const Profile& profile);
    // The open delete question, none when there is none.
    AdwMessageDialog* deleteDialog() const { return deleteDialog_; }

    // Asks whether to delete the profile and deletes it.
    void confirmDelete(const Profile& profile);
    void edit(const Profile& profile);
    void create();

  private:
    void update();
    void chipClicked(const Profile& profile);
    void attachMenu(Gtk::Button& chip, const Uuid& id);
    static void onDeleteResponse(AdwMessageDialog*, const char* response, gpointer self);

    BrowserStore& store_;
    ProfileStore& profiles_;
    bool narrow_;
    std::function<void(const Profile&)> switchTo_;
    sigc::connection profilesChanged_;

    Gtk::FlowBox flow_;
    Gtk::Box spacer_;
    Gtk::Button plus_;
    Gtk::Image plusSymbol_;
    std::vector<Gtk::Button*> chips_;
    AdwMessageDialog* deleteDialog_ = nullptr;
    std::unique_ptr<Gtk::Window> editor_;
    Profile deleting_;
};

}  // namespace orvo
