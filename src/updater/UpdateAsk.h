#pragma once

#include <functional>

#include <gtkmm.h>

namespace orvo {

// The dark card that asks once whether Orvo may update itself. It only
// reports the answer: true for "Update automatically", false for "Ask me";
// the window stores it and removes the card.
class UpdateAsk : public Gtk::Box {
  public:
    static constexpr int width = 300;

    explicit UpdateAsk(std::function<void(bool)> answer);

    Gtk::Button& automaticButton() { return automatic_; }
    Gtk::Button& askButton() { return ask_; }

  private:
    std::function<void(bool)> answer_;
    Gtk::Button automatic_;
    Gtk::Button ask_;
};

}  // namespace orvo
