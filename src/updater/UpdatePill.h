#pragma once

#include <gtkmm.h>

#include "platform/MainLoop.h"

namespace orvo {

class Updater;

// The top bar's update control. It shows the updater's state only when
// there is something to do: an "Update" button while a build is on offer and
// automatic updates are off, a spinner while it downloads and stages, and a
// pulsing "Restart to update" once it is staged, which grows in and shrinks
// out. Otherwise it is hidden and takes no room.
class UpdatePill : public Gtk::Box {
  public:
    explicit UpdatePill(Updater& updater);

    Gtk::Button& updateButton() { return update_; }
    Gtk::Spinner& spinner() { return spinner_; }
    Gtk::Button& restartButton() { return restart_; }

  private:
    void update();
    // Shows the restart button growing in, or lets it shrink out before it
    // is hidden.
    void showRestart(bool ready);

    Updater& updater_;
    Gtk::Button update_;
    Gtk::Spinner spinner_;
    Gtk::Button restart_;
    Timer leaving_;
};

}  // namespace orvo
