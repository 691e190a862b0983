#pragma once

#include <gtkmm/widget.h>

namespace orvo {

// Holds one widget and offers it the width it is given, up to a limit: it
// asks for the limit as its natural width (so it fills a roomy parent up to
// that), shrinks to its child's minimum in a narrow one, and centres the child
// when it is handed more than the limit.
class WidthLimit : public Gtk::Widget {
  public:
    WidthLimit(Gtk::Widget& child, int limit);
    ~WidthLimit() override;

    int limit() const { return limit_; }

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
    void release();

    Gtk::Widget& child_;
    int limit_;
    bool holding_ = true;
};

}  // namespace orvo
