#pragma once

#include <array>
#include <functional>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "kit/BlurFadeRevealer.h"
#include "kit/PillButton.h"
#include "settings/OnboardingSteps.h"

namespace orvo {

// The first run's three pages on black: a welcome with the logo mark, the
// offer to bring bookmarks and history over, and the offer to become the
// default browser, with the step indicator above and Back and Continue below.
// The right-hand button answers Return on every page; on the last page it is
// "Start browsing", which calls `done`.
class OnboardingView : public Gtk::Box {
  public:
    static constexpr int width = 620;
    static constexpr int height = 500;
    static constexpr int padding = 32;
    static constexpr int lastStep = 2;

    // `chooseBrowser` opens the import window; without it the import page
    // only tells where to find the import later.
    OnboardingView(std::function<void()> makeDefault,
                   std::function<void()> done,
                   std::function<void()> chooseBrowser = {});

    int step() const { return step_; }
    void setStep(int step);
    // Return: the right-hand button's action.
    void next();
    void back();

    PillButton& backButton() { return *back_; }
    PillButton& nextButton() { return *next_; }
    PillButton& defaultBrowserButton() { return *makeDefaultButton_; }
    // None without a way to import.
    PillButton* chooseBrowserButton() { return chooseBrowserButton_; }
    Gtk::Label& defaultBrowserAnswer() { return *answer_; }
    const OnboardingSteps& steps() const { return *steps_; }
    // The page of a step, revealed while it is the current one.
    BlurFadeRevealer& page(int step) { return *pages_.at(step); }

  private:
    Gtk::Widget& makeWelcome();
    Gtk::Widget& makeImporter();
    Gtk::Widget& makeFinish();
    void makeDefaultBrowser();
    // Sets the indicator, the pages and the buttons for the step; the
    // changes play out along the open spring once the view is on screen.
    void update();

    std::function<void()> makeDefault_;
    std::function<void()> done_;
    std::function<void()> chooseBrowser_;
    int step_ = 0;
    OnboardingSteps* steps_;
    std::array<BlurFadeRevealer*, 3> pages_{};
    PillButton* back_;
    PillButton* next_;
    PillButton* makeDefaultButton_ = nullptr;
    PillButton* chooseBrowserButton_ = nullptr;
    Gtk::Label* answer_ = nullptr;
};

}  // namespace orvo
