#pragma once

#include <string>

#include <gtkmm/image.h>
#include <gtkmm/widget.h>

namespace orvo {

// A symbolic icon drawn turned about its centre by an angle in degrees
// (positive turns clockwise). The layout keeps the unturned size, so turning
// it never moves its neighbours.
class TurningIcon : public Gtk::Widget {
  public:
    TurningIcon(const std::string& iconName, int pixelSize);
    ~TurningIcon() override;

    double angle() const { return angle_; }
    void setAngle(double degrees);

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    Gtk::Image image_;
    double angle_ = 0;
};

}  // namespace orvo
