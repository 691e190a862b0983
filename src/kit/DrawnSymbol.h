#pragma once

#include <gtkmm/widget.h>

namespace orvo {

// A small line symbol that the icon theme draws badly or not at all, drawn
// here in the widget's foreground colour (so it follows the CSS `color` it
// inherits) at a fixed side. Hidden from accessibility: the button around
// it carries the label.
class DrawnSymbol : public Gtk::Widget {
  public:
    enum class Shape {
        // An arrow pointing down into an open tray: downloads.
        trayArrowDown,
        // A globe of an outline, one meridian and the equator: a web address.
        globe,
        // An open book, two pages about the spine, drawn or filled: reading.
        bookOpen,
        bookOpenFilled,
        // A closed book from the front, its spine on the left: leaving the reader.
        bookClosed,
    };

    DrawnSymbol(Shape shape, int side);

    Shape shape() const { return shape_; }
    void setShape(Shape shape);

  protected:
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    Shape shape_;
    const int side_;
};

}  // namespace orvo
