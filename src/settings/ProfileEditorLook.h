#pragma once

#include <array>

#include <gtkmm.h>

#include "kit/SpringValue.h"
#include "platform/Color.h"

namespace orvo {

// The colours of the profile editor's parts that are drawn in the chosen
// look: the preview's frame, its side label and badge, the selected icon
// cell, the primary button and the ring around the chosen swatch. A new look
// moves them there along the snappy spring, from wherever they stand, by
// restyling only the parts handed to it.
class ProfileEditorLook {
  public:
    // What the parts show; `rings` is each swatch's ring opacity, 0 to 1.
    struct Colors {
        Color frame;
        Color deep;
        Color color;
        std::array<double, 12> rings{};

        bool operator==(const Colors&) const = default;
    };

    // `owner` is the widget whose frame clock drives the animation.
    explicit ProfileEditorLook(Gtk::Widget& owner);

    // Colours `widget` from now on (it must be one of the parts above).
    void addPart(Gtk::Widget& widget);
    // Shows look `look` (an index into the looks, clamped), with the ring
    // around swatch `ringed` (none when it is no swatch's index); animated
    // or at once.
    void show(int look, int ringed, bool animated);

    // The colours on show now, and those it is moving to.
    const Colors& shown() const { return shown_; }
    const Colors& target() const { return to_; }
    bool isAnimating() const { return progress_.isAnimating(); }

    // The colours of a look and ring, as show() ends on them.
    static Colors colorsOf(int look, int ringed);

  private:
    void paint(double progress);

    Glib::RefPtr<Gtk::CssProvider> provider_;
    Colors from_;
    Colors to_;
    Colors shown_;
    bool painted_ = false;
    SpringValue progress_;
};

}  // namespace orvo
