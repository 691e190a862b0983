#pragma once

#include <functional>

#include <adwaita.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <sigc++/sigc++.h>

#include "platform/Url.h"

namespace orvo {

class Updater;

// The update rows of the settings form: the updater's status line with its
// one button, and the running version with a way to its what's-new page.
// They follow the updater's state for as long as this object lives; the
// section owns the rows.
class UpdateSettingsRows : public sigc::trackable {
  public:
    // Opens the what's-new page, as the application's menu item does.
    using Open = std::function<void(const Url&)>;

    // Appends the two rows to `section`.
    UpdateSettingsRows(Updater& updater, AdwPreferencesGroup* section, Open open);
    ~UpdateSettingsRows();
    UpdateSettingsRows(const UpdateSettingsRows&) = delete;
    UpdateSettingsRows& operator=(const UpdateSettingsRows&) = delete;

    // The controls, for tests.
    Gtk::Label& statusLabel() { return *status_; }
    Gtk::Button& actionButton() { return *action_; }
    AdwActionRow* versionRow() const { return version_; }
    Gtk::Button& whatsNewButton() { return *whatsNew_; }

  private:
    void update();
    void act();
    void openWhatsNew();

    Updater& updater_;
    Open open_;
    Gtk::Label* status_ = nullptr;
    Gtk::Button* action_ = nullptr;
    AdwActionRow* version_ = nullptr;
    Gtk::Button* whatsNew_ = nullptr;
    sigc::connection stateChanged_;
};

}  // namespace orvo
