#pragma once

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

namespace orvo {

// A widget whose drawing moves with time: it redraws on every tick of the
// shared timeline clock while somebody can see it move, that is while it is
// mapped, in a window that is shown and not minimised, and animations are
// on (the desktop's `gtk-enable-animations` and the clock's own switch). It
// leaves the clock otherwise, so a resting window nobody sees costs nothing.
// A redraw is the widget's own `queue_draw`, never a relayout, and is
// skipped while the widget or a parent of it is fully transparent.
class TickingWidget : public Gtk::Widget {
  public:
    ~TickingWidget() override;

    // Whether it redraws with the clock now.
    bool isTicking() const { return ticking_; }
    // Whether it should draw its still frame: animations are off, for the
    // desktop or for the process. A widget that merely can't be seen is not
    // still: it draws nothing at all.
    bool isStill() const;

  protected:
    void on_map() override;
    void on_unmap() override;

  private:
    void watch();
    void unwatch();
    void update();
    bool canBeSeenMoving() const;
    bool isTransparent() const;
    static void onChange(GObject*, GParamSpec*, gpointer self);

    bool ticking_ = false;
    bool still_ = false;
    // What is watched while mapped: the widget's settings and the toplevel
    // surface its window shows on (mapped, minimised).
    GObject* settings_ = nullptr;
    GObject* toplevel_ = nullptr;
    sigc::connection moving_;
};

}  // namespace orvo
