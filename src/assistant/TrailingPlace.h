#pragma once

#include <gtkmm/widget.h>

namespace orvo {

// Holds one widget at the trailing end of its row, as wide as the widget's
// natural width where that fits and as wide as the row where it doesn't, as
// a bubble that hugs a short text and wraps a long one does. GTK places a
// widget aligned to an end by asking its width for the height it was given,
// and a column of wrapping labels finds that only by laying every label out
// at width after width, anew for each height it grows to; this place asks
// the child only its plain width, which GTK keeps until the child changes,
// and its height for the width it gets.
class TrailingPlace : public Gtk::Widget {
  public:
    explicit TrailingPlace(Gtk::Widget& child);
    ~TrailingPlace() override;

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
    // The child's width in a row `width` wide.
    int childWidth(int width) const;

    Gtk::Widget& child_;
};

}  // namespace orvo
