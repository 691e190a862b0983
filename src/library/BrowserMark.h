#pragma once

#include <string>

#include <gtkmm/box.h>

namespace orvo {

// Another browser's own icon, from the desktop entry one of its packages
// installed, or a dark tile with the first letter of its name when none is
// installed.
class BrowserMark : public Gtk::Box {
  public:
    BrowserMark(const std::string& id, const std::string& name);

    // Whether the browser's own icon shows.
    bool showsIcon() const { return showsIcon_; }

  private:
    bool showsIcon_ = false;
};

}  // namespace orvo
