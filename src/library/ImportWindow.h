#pragma once

#include <memory>
#include <optional>

#include <gtkmm/window.h>

#include "core/Profile.h"
#include "library/ImportView.h"
#include "platform/MainLoop.h"

namespace orvo {

// The one import window of the process, made at the first show and kept
// for the rest of it: closing only hides it. Every show puts a new view
// into it for the profile given, so the browsers are scanned again and the
// choice and the result line start afresh.
class ImportWindow {
  public:
    static ImportWindow& shared();

    // Shows the window in front for the profile; none means the personal
    // profile. Shown from a window, it is attached to that window.
    void show(const std::optional<Profile>& profile, Gtk::Window* parent = nullptr);

    // None until the first show.
    Gtk::Window* window() const { return window_.get(); }
    // The view of the latest show; it goes into the window once its scan
    // for browsers has ended.
    ImportView* view() const { return waiting_ ? waiting_.get() : view_; }

  private:
    ImportWindow() = default;
    // Puts the waiting view into the window and shows it in front.
    void showWaitingView();

    std::unique_ptr<Gtk::Window> window_;
    ImportView* view_ = nullptr;
    // A view whose scan for browsers has not ended yet.
    std::unique_ptr<ImportView> waiting_;
    sigc::connection scanned_;
    Timer slowScan_;
};

}  // namespace orvo
