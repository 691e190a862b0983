#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include <gtkmm/window.h>

#include "settings/OnboardingView.h"

namespace orvo {

// The first-run window: shown at every launch until the user has finished it
// once with "Start browsing", which sets "onboarded". Closing it otherwise
// leaves the setting as it was, so it comes back at the next launch.
class OnboardingWindow {
  public:
    static constexpr std::string_view onboardedKey = "onboarded";

    static OnboardingWindow& shared();

    // While "onboarded" is not set: builds a new first-run window on its
    // welcome page, in front of `parent` when one is given, and shows it.
    // The view keeps `makeDefault` for its default-browser button.
    void showIfNeeded(std::function<void()> makeDefault, Gtk::Window* parent = nullptr);

    // The last window built, kept also after it was closed; none before.
    Gtk::Window* window() const { return window_.get(); }
    OnboardingView* view() const { return view_; }

  private:
    OnboardingWindow() = default;
    void done();

    std::unique_ptr<Gtk::Window> window_;
    OnboardingView* view_ = nullptr;
    std::shared_ptr<OnboardingWindow*> self_ = std::make_shared<OnboardingWindow*>(this);
};

}  // namespace orvo
