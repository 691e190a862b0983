#pragma once

#include <gtkmm/revealer.h>
#include <gtkmm/widget.h>

namespace orvo {

// A page with a card beside it on the right, in a revealer that slides the
// card in from the right edge. The card takes its natural width where the
// row is roomy, and never more than half the row, nor less than its own
// minimum: so a card beside a page in a narrow place (one of two pages side
// by side) narrows with it instead of pushing out of it. The page takes the
// rest.
class PageBesideCard : public Gtk::Widget {
  public:
    PageBesideCard(Gtk::Widget& page, Gtk::Revealer& card);
    ~PageBesideCard() override;
    PageBesideCard(const PageBesideCard&) = delete;
    PageBesideCard& operator=(const PageBesideCard&) = delete;

    // The width the card takes, shown whole, in a row `width` wide.
    int cardWidth(int width) const;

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
    Gtk::Widget& page_;
    Gtk::Revealer& card_;
};

}  // namespace orvo
