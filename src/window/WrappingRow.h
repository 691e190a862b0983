#pragma once

#include <vector>

#include <gtkmm/widget.h>

namespace orvo {

// A row of like-sized items that wraps onto more rows, each centred, when
// the width it is given holds fewer than all of them; the rows then share
// the items evenly (eight in a width for six make two rows of four). Every
// item takes the width of the widest, at its natural height.
class WrappingRow : public Gtk::Widget {
  public:
    WrappingRow(int spacing, int rowSpacing);
    ~WrappingRow() override;

    void append(Gtk::Widget& child);

    // How many items a row holds in `width`.
    int perRow(int width) const;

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
    std::vector<Gtk::Widget*> shown() const;
    int cellWidth(const std::vector<Gtk::Widget*>& items) const;
    int rowHeight(const std::vector<Gtk::Widget*>& items, std::size_t from, std::size_t to, int cell) const;

    int spacing_;
    int rowSpacing_;
    std::vector<Gtk::Widget*> children_;
};

}  // namespace orvo
