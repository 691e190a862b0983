#pragma once

#include <functional>

#include <gtkmm/widget.h>

#include "kit/SpringValue.h"

namespace orvo {

// A container of one child that brings it in with a fade combined with a
// move from its bottom edge, and takes it out the same way. The container's
// height runs from nothing to the child's along the spring while the child,
// kept at its full height, moves up from below the opening's bottom edge
// into it and fades in; taking it out sinks it back as it fades.
class RiseFadeRevealer : public Gtk::Widget {
  public:
    RiseFadeRevealer();
    ~RiseFadeRevealer() override;

    // Puts `child` in, dropping the one before; a managed child goes with
    // the container.
    void setChild(Gtk::Widget& child);
    Gtk::Widget* child() const { return child_; }

    bool revealed() const { return revealed_; }
    // Brings the child in or takes it out along the spring.
    void setRevealed(bool revealed, const Spring& spring);
    // Puts the transition at `progress` at once, in or out of place as
    // `revealed` says, so that a spring may go on from there.
    void jumpTo(bool revealed, double progress);
    // The transition's progress, 0 out of sight to 1 in place; a bouncy
    // spring may overshoot.
    double progress() const { return progress_.value(); }
    bool isAnimating() const { return progress_.isAnimating(); }
    // Called on the main loop's next turn once a child taken out is out of
    // sight, so the owner may drop the container then.
    void onHidden(std::function<void()> hidden) { hidden_ = std::move(hidden); }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    double openness() const;
    void release();

    Gtk::Widget* child_ = nullptr;
    bool revealed_ = false;
    std::function<void()> hidden_;
    SpringValue progress_;
};

}  // namespace orvo
