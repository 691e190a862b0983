#include "kit/RiseFadeRevealer.h"

#include <algorithm>
#include <cmath>

#include <glibmm/main.h>
#include <gtkmm/snapshot.h>

namespace orvo {

RiseFadeRevealer::RiseFadeRevealer()
    : progress_(*this, 0.0, [this](double) {
          queue_resize();
          queue_draw();
      }) {
    // What lies below the opening is out of sight and out of reach.
    set_overflow(Gtk::Overflow::HIDDEN);
    // Held by the widget tree, this widget is destroyed too late to let go
    // of its child in the destructor; the tree disposes of it first.
    signal_destroy().connect(sigc::mem_fun(*this, &RiseFadeRevealer::release));
    progress_.onSettled([this] {
        if (revealed_ || !hidden_)
            return;
        // The owner may drop the container, which owns the spring that is
        // reporting right now: that waits for the loop's next turn.
        Glib::signal_idle().connect_once(sigc::track_obj(
            [this] {
                if (!revealed_ && hidden_)
                    hidden_();
            },
            *this));
    });
}

RiseFadeRevealer::~RiseFadeRevealer() {
    release();
}

void RiseFadeRevealer::release() {
    if (!child_)
        return;
    child_->unparent();
    child_ = nullptr;
}

void RiseFadeRevealer::setChild(Gtk::Widget& child) {
    if (child_)
        child_->unparent();
    child_ = &child;
    child_->set_parent(*this);
    queue_resize();
}

void RiseFadeRevealer::setRevealed(bool revealed, const Spring& spring) {
    if (revealed == revealed_ && progress_.target() == (revealed ? 1.0 : 0.0))
        return;
    revealed_ = revealed;
    progress_.animate(revealed ? 1.0 : 0.0, spring);
}

void RiseFadeRevealer::jumpTo(bool revealed, double progress) {
    revealed_ = revealed;
    progress_.set(progress);
}

double RiseFadeRevealer::openness() const {
    // A spring may overshoot; the opening never grows past the child.
    return std::clamp(progress_.value(), 0.0, 1.0);
}

Gtk::SizeRequestMode RiseFadeRevealer::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void RiseFadeRevealer::measure_vfunc(Gtk::Orientation orientation,
                                     int forSize,
                                     int& minimum,
                                     int& natural,
                                     int& minimumBaseline,
                                     int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    if (!child_ || !child_->get_visible())
        return;
    int ignored = 0;
    child_->measure(orientation, forSize, minimum, natural, ignored, ignored);
    if (orientation == Gtk::Orientation::VERTICAL) {
        minimum = static_cast<int>(std::lround(minimum * openness()));
        natural = static_cast<int>(std::lround(natural * openness()));
    }
}

void RiseFadeRevealer::size_allocate_vfunc(int width, int height, int baseline) {
    if (!child_ || !child_->get_visible())
        return;
    // The child keeps the height it has fully open and hangs from the
    // opening's top edge: what the opening does not hold yet lies below its
    // bottom edge, out of sight, and moves up into it as it grows.
    int full = height;
    const double open = openness();
    if (open < 1.0) {
        int minimum = 0, natural = 0, ignored = 0;
        child_->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
        full = open > 0 ? std::max(height, static_cast<int>(std::lround(height / open))) : natural;
        full = std::max(full, minimum);
    }
    child_->size_allocate(Gtk::Allocation(0, 0, width, full), open < 1.0 ? -1 : baseline);
}

void RiseFadeRevealer::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!child_ || openness() <= 0)
        return;
    snapshot->push_opacity(openness());
    snapshot_child(*child_, snapshot);
    snapshot->pop();
}

}  // namespace orvo
