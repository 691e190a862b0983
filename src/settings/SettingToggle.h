#pragma once

#include <optional>
#include <string>

#include <adwaita.h>
#include <gtkmm/switch.h>
#include <sigc++/sigc++.h>

namespace orvo {

// One Bool setting of the defaults database as a titled row with a switch.
// The switch shows the stored value, or `fallback` while the key is absent,
// and follows every later write to the key, whoever makes it; only the
// user's turning of the switch writes the key.
class SettingToggle : public sigc::trackable {
  public:
    SettingToggle(std::string key, bool fallback, const char* title);
    ~SettingToggle();
    SettingToggle(const SettingToggle&) = delete;
    SettingToggle& operator=(const SettingToggle&) = delete;

    const std::string& key() const { return key_; }
    AdwActionRow* row() const { return row_; }
    Gtk::Switch& control() { return *switch_; }

    // Shows `value` from now on, whatever is stored, and takes no turning:
    // for a setting that this copy can't act on.
    void fix(bool value);

  private:
    // Sets the switch from the stored value without writing it back.
    void show();
    void onToggled();

    std::string key_;
    bool fallback_;
    AdwActionRow* row_;
    Gtk::Switch* switch_;
    bool showing_ = false;
    std::optional<bool> fixed_;
    sigc::connection watch_;
};

}  // namespace orvo
