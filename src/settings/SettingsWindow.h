#pragma once

#include <functional>
#include <memory>

#include <gtkmm/window.h>

#include "settings/SettingsView.h"

namespace orvo {

// The one settings window of the process. It is made at the first show and
// kept for the rest of the process: closing it only hides it, and a later
// show presents the same window with the same form as it was left.
class SettingsWindow {
  public:
    static SettingsWindow& shared();

    // What the form shows of other parts of the program; set before the
    // first show, which hands it to the form.
    void setHooks(SettingsHooks hooks) { hooks_ = std::move(hooks); }
    const SettingsHooks& hooks() const { return hooks_; }

    // Shows the window, making it on the first call with a form that keeps
    // `makeDefault`; later calls drop their callback. Shown from a window,
    // it is attached to that window.
    void show(std::function<void()> makeDefault, Gtk::Window* parent = nullptr);

    // None until the first show.
    Gtk::Window* window() const { return window_.get(); }
    SettingsView* view() const { return view_; }

  private:
    SettingsWindow() = default;

    SettingsHooks hooks_;
    std::unique_ptr<Gtk::Window> window_;
    SettingsView* view_ = nullptr;
};

}  // namespace orvo
