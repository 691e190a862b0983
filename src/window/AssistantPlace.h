#pragma once

#include <gtkmm/widget.h>

#include "kit/SpringValue.h"

namespace orvo {

// The assistant panel's place at the window's trailing edge. Its width runs
// from nothing to the panel's width along a spring, so the page beside it
// narrows to make room; the panel keeps its full width all the while and
// moves in from the trailing edge as it fades in, and the reverse.
class AssistantPlace : public Gtk::Widget {
  public:
    explicit AssistantPlace(int width);
    ~AssistantPlace() override;

    // Puts a panel in the place, dropping the one before.
    void setChild(Gtk::Widget* child);
    Gtk::Widget* child() const { return child_; }

    // Slides the panel in or out; once out, the panel is dropped.
    void setShown(bool shown, const Spring& spring);
    bool shown() const { return shown_; }
    double progress() const { return progress_.value(); }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    void step(double progress);
    void release();

    int width_;
    bool shown_ = false;
    Gtk::Widget* child_ = nullptr;
    SpringValue progress_;
};

}  // namespace orvo
