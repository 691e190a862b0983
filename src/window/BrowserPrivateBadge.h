#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "platform/Color.h"

namespace orvo {

// The "Private" badge of a private window's top bar: a pair of glasses and
// the word, in lavender on a faint lavender capsule.
class BrowserPrivateBadge : public Gtk::Box {
  public:
    static constexpr Color text{201, 191, 255};
    static constexpr Color fill{165, 148, 255};
    static constexpr double fillOpacity = 0.18;
    static constexpr int height = 26;
    static constexpr int horizontalPadding = 10;

    BrowserPrivateBadge();

  private:
    Gtk::Label label_;
};

}  // namespace orvo
