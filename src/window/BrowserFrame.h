#pragma once

#include <gtkmm/widget.h>

#include "platform/Color.h"

namespace orvo {

// The ground of a browser window behind its bars and page card: a flat
// colour with a fine grid of dots. A normal window is tinted with its
// profile's pale frame colour, so windows of different profiles can be told
// apart; a private window has a fixed, very dark ground.
class BrowserFrame : public Gtk::Widget {
  public:
    BrowserFrame(bool isPrivate, Color tint);

    bool isPrivate() const { return isPrivate_; }
    Color tint() const { return tint_; }
    void setPrivate(bool isPrivate);
    void setTint(Color tint);

    struct Colours {
        Color ground;
        Color dot;
        double dotOpacity;
        bool operator==(const Colours&) const = default;
    };
    static Colours colours(bool isPrivate, Color tint);

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    bool isPrivate_;
    Color tint_;
};

}  // namespace orvo
