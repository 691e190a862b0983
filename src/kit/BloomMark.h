#pragma once

#include <cairomm/context.h>
#include <gtkmm/widget.h>

#include "platform/Color.h"

namespace orvo {

// The logo: three petals filled with `color` and a square opening cut out
// where they meet, through which whatever lies behind the mark shows. Drawn
// as a square fitted to the space it is given.
class BloomMark : public Gtk::Widget {
  public:
    BloomMark(Color color, bool small);

    void setColor(Color color);
    void setSmall(bool small);

    // Draws the mark into a width x height rectangle at the origin of `cr`,
    // as the view does; also for pictures of it made without a widget.
    static void draw(const Cairo::RefPtr<Cairo::Context>& cr,
                     double width,
                     double height,
                     Color color,
                     bool small);

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    Color color_;
    bool small_;
};

}  // namespace orvo
