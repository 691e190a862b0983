#pragma once

#include <gtkmm/widget.h>

#include "kit/SpringValue.h"

namespace orvo {

// The first-run window's step indicator: three capsules at the leading edge,
// the current step a long lit bar, passed steps short lit dots and later
// steps short dim dots. Widths and colours move with the step's spring.
class OnboardingSteps : public Gtk::Widget {
  public:
    static constexpr int count = 3;
    static constexpr double height = 6;
    static constexpr double shortWidth = 6;
    static constexpr double longWidth = 26;
    static constexpr double spacing = 6;

    OnboardingSteps();

    void setStep(int step);
    int step() const { return step_; }

    // At a resting position `at` (the step, or between two while moving):
    // the width of capsule i, and how lit it is from 0 (dim) to 1 (lit).
    static double width(int i, double at);
    static double lit(int i, double at);

  protected:
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    int step_ = 0;
    SpringValue position_;
};

}  // namespace orvo
