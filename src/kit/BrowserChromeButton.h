#pragma once

#include <functional>
#include <string>

#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/image.h>

namespace orvo {

// The round 32-point symbol button of the window chrome: a symbol in the
// inherited foreground colour, a faint circle while the pointer is over an
// enabled button, and the symbol at 35% opacity while disabled. The
// navigation buttons and the find bar are made of it.
class BrowserChromeButton : public Gtk::Button {
  public:
    static constexpr int side = 32;
    static constexpr int symbolSize = 16;
    static constexpr double hoverOpacity = 0.07;
    static constexpr double disabledOpacity = 0.35;

    BrowserChromeButton(std::string symbol, std::string help, bool enabled, std::function<void()> action);

    const std::string& symbol() const { return symbol_; }
    const std::string& help() const { return help_; }
    bool enabled() const { return enabled_; }
    bool hover() const { return hover_; }

    void setSymbol(std::string symbol);
    // The tooltip and the accessible label.
    void setHelp(std::string help);
    void setEnabled(bool enabled);
    void setAction(std::function<void()> action);

    // Whether the hover circle is drawn now.
    bool showsHoverCircle() const { return hover_ && enabled_; }

    // Follows the pointer; kept while the button is disabled, so the circle
    // returns when a button under the pointer is enabled again.
    void setHover(bool hover);

  private:
    void updateLook();

    std::string symbol_;
    std::string help_;
    bool enabled_ = true;
    bool hover_ = false;
    std::function<void()> action_;
    Gtk::Image image_;
    Glib::RefPtr<Gtk::EventControllerMotion> motion_;
};

}  // namespace orvo
