#pragma once

#include <gtkmm/widget.h>

namespace orvo {

// A widget whose drawing moves with time: it redraws on every tick of the
// shared timeline clock while it is mapped, and leaves the clock when it is
// unmapped or destroyed.
class TickingWidget : public Gtk::Widget {
  public:
    ~TickingWidget() override;

  protected:
    void on_map() override;
    void on_unmap() override;
};

}  // namespace orvo
