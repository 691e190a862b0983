#pragma once

#include <gtkmm/button.h>
#include <gtkmm/snapshot.h>

#include "platform/Color.h"
#include "kit/SpringValue.h"

namespace orvo {

// What the pill and icon buttons share: they paint their own fill in a
// shape (so the fill follows the accent of the widget tree), take clicks
// only inside that shape, and shrink while pressed with the bouncy spring.
class StyledButton : public Gtk::Button {
  public:
    double currentScale() const { return scale_.value(); }

  protected:
    StyledButton(const char* cssClass, double pressedScale);

    // The button's bounds including its padding and border, in the
    // coordinates of its drawing (whose origin is the content box).
    struct Box {
        double x, y, width, height;
    };
    Box borderBox() const;

    // The fill painted behind the label, in the unscaled border box.
    virtual void paintFill(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const Box& box) = 0;
    // Whether a point, relative to the border box's corner, lies inside the
    // shape of a button of that size.
    virtual bool insideShape(double x, double y, double width, double height) const = 0;

    static void fillRounded(const Glib::RefPtr<Gtk::Snapshot>& snapshot,
                            const Box& box,
                            double radius,
                            Color colour,
                            double opacity);

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    bool contains_vfunc(double x, double y) const override;
    void on_realize() override;

  private:
    void onStateFlagsChanged();

    double pressedScale_;
    bool pressed_ = false;
    SpringValue scale_;
};

}  // namespace orvo
