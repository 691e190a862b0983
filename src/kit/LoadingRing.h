#pragma once

#include <gtkmm/widget.h>

namespace orvo {

// The ring drawn over a loading tab's badge: a circle outline in the sky
// colour that starts at the top and grows clockwise with the progress.
class LoadingRing : public Gtk::Widget {
  public:
    static constexpr int side = 22;
    static constexpr double lineWidth = 2.0;
    // The least part of the circle shown, so a ring is visible as soon as a
    // load starts.
    static constexpr double minimumFraction = 0.1;

    LoadingRing();

    // The part of the circle drawn for a load's progress (0 to 1).
    static double fraction(double progress);

    void setProgress(double progress);
    double progress() const { return progress_; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    double progress_ = 0.0;
};

}  // namespace orvo
