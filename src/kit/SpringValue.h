#pragma once

#include <functional>

#include <adwaita.h>
#include <gtkmm/widget.h>

#include "kit/Motion.h"
#include "platform/GObjectRef.h"

namespace orvo {

// A number that moves to new targets along a spring, on the owning widget's
// frame clock, and reports every step so the owner can redraw or relayout
// from it (a width, an offset, an opacity, a blur radius, a scale). This is
// the one animation helper of the views: GTK has no implicit animation of
// layout, so a view keeps a SpringValue per animated quantity.
//
// While the widget is not mapped, or animations are turned off, a new target
// is reached at once; animations turned off in the middle of one (the
// desktop's `gtk-enable-animations`) end it at its target. The owner must outlive nothing: the value is destroyed
// with its owner and stops its animation then.
class SpringValue {
  public:
    using Step = std::function<void(double)>;

    SpringValue(Gtk::Widget& owner, double initial, Step step);
    ~SpringValue();
    SpringValue(const SpringValue&) = delete;
    SpringValue& operator=(const SpringValue&) = delete;

    double value() const { return value_; }
    double target() const { return target_; }
    bool isAnimating() const;

    // Springs from the current value (keeping its velocity when a previous
    // animation is still running) to `target`.
    void animate(double target, const Spring& spring);
    // Jumps to `value`, stopping any animation.
    void set(double value);

    // Called when the value has come to rest at its target, after an
    // animation or a jump; not when a new target interrupts an animation.
    void onSettled(std::function<void()> settled) { settled_ = std::move(settled); }

    // Makes every spring started from now on take `factor` times as long, so
    // that a test on a busy machine, whose windows draw few frames a second,
    // still sees a transition's middle. 1 is the product's pace.
    static void setSlowMotionForTesting(double factor);

  private:
    static void onValue(double value, gpointer self);
    static void onDone(AdwAnimation*, gpointer self);
    static void onAnimationsChanged(GObject* settings, GParamSpec*, gpointer self);
    void stop();
    void unwatchSettings();

    Gtk::Widget& owner_;
    Step step_;
    std::function<void()> settled_;
    double value_;
    double target_;
    GRef<AdwAnimation> animation_;
    // The settings watched while an animation runs.
    GObject* settings_ = nullptr;
};

}  // namespace orvo
