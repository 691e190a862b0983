#pragma once

#include <gtkmm.h>

namespace orvo {

class Updater;

// The top bar's update control. It shows the updater's state only when
// there is something to do: an "Update" button while a build is on offer and
// automatic updates are off, a spinner while it downloads and stages, and a
// pulsing "Restart to update" once it is staged. Otherwise it is hidden and
// takes no room.
class UpdatePill : public Gtk::Box {
  public:
    explicit UpdatePill(Updater& updater);

    Gtk::Button& updateButton() { return update_; }
    Gtk::Spinner& spinner() { return spinner_; }
    Gtk::Button& restartButton() { return restart_; }

  private:
    void update();

    Updater& updater_;
    Gtk::Button update_;
    Gtk::Spinner spinner_;
    Gtk::Button restart_;
};

}  // namespace orvo
