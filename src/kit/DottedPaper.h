#pragma once

#include <gtkmm/widget.h>

namespace orvo {

// The light dotted ground of the new-tab page: the paper colour with a fine
// grid of faint ink dots. Fills whatever space it is given; decoration only,
// so it is hidden from assistive technologies and takes no input.
class DottedPaper : public Gtk::Widget {
  public:
    DottedPaper();

    static constexpr double dotOpacity = 0.12;

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
};

}  // namespace orvo
