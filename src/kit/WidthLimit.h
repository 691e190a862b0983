#pragma once

#include <optional>

#include <gtkmm/widget.h>

namespace orvo {

// Holds one widget and gives it a width of its own choosing, centred in the
// space the holder is given, or at its trailing end.
//
// With a limit the child fills the space up to that width: the holder asks
// for the limit as its natural width, so it fills a roomy parent up to it.
// Without one the child keeps its natural width where there is room.
//
// A holder that may overflow asks for no minimum width: in a space narrower
// than the child's minimum the child keeps that minimum and sticks out on
// both sides, so a row of fixed-size items never widens the page around it.
//
// The child is asked only its plain width, which GTK keeps until the child
// changes, and its height for the width it takes. GTK itself places a
// widget aligned to the centre or an end by asking its width for the height
// it was given, which a column of wrapping labels finds only by laying every
// label out at width after width, anew for each height it grows to.
class WidthLimit : public Gtk::Widget {
  public:
    // `place` is Gtk::Align::CENTER or Gtk::Align::END.
    WidthLimit(Gtk::Widget& child,
               std::optional<int> limit,
               bool mayOverflow,
               Gtk::Align place = Gtk::Align::CENTER);
    ~WidthLimit() override;

    // The width the child takes in a space of `width`.
    int childWidth(int width) const;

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
    void childWidths(int& minimum, int& natural) const;

    Gtk::Widget& child_;
    std::optional<int> limit_;
    bool mayOverflow_;
    Gtk::Align place_;
    bool holding_ = true;
};

}  // namespace orvo
