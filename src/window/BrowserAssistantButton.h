#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "kit/DotFaceView.h"
#include "kit/SettledBox.h"
#include "kit/WindowState.h"

namespace orvo {

// The top bar's button of the assistant: the dot face on a dark tile and the
// assistant's name on a capsule, dark while the assistant panel is open. A
// click opens or closes the panel.
class BrowserAssistantButton : public Gtk::Button {
  public:
    static constexpr int height = 32;
    static constexpr double dot = 1.6;
    static constexpr double gap = 0.4;

    explicit BrowserAssistantButton(WindowState& state);

    // Whether the button shows the open look.
    bool showsOpen() const { return has_css_class("open"); }

  private:
    void update();

    WindowState& state_;
    SettledBox content_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box tile_;
    DotFaceView face_;
    Gtk::Label name_;
};

}  // namespace orvo
