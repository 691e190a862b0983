#include "window/AssistantPlace.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvo {

AssistantPlace::AssistantPlace(int width)
    : width_(width), progress_(*this, 0.0, [this](double value) { step(value); }) {
    set_overflow(Gtk::Overflow::HIDDEN);
    set_visible(false);
    // Held by the widget tree, this widget is destroyed too late to let go
    // of its child in the destructor; the tree disposes of it first.
    signal_destroy().connect(sigc::mem_fun(*this, &AssistantPlace::release));
    progress_.onSettled([this] {
        if (!shown_)
            setChild(nullptr);
    });
}

AssistantPlace::~AssistantPlace() {
    release();
}

void AssistantPlace::release() {
    // Going away: no layout to redo.
    if (child_)
        std::exchange(child_, nullptr)->unparent();
}

void AssistantPlace::setChild(Gtk::Widget* child) {
    if (child_) {
        child_->unparent();
        child_ = nullptr;
    }
    if (child) {
        child_ = child;
        child_->set_parent(*this);
    }
    queue_resize();
}

void AssistantPlace::setShown(bool shown, const Spring& spring) {
    shown_ = shown;
    if (shown)
        set_visible(true);
    progress_.animate(shown ? 1.0 : 0.0, spring);
}

void AssistantPlace::step(double progress) {
    if (child_)
        child_->set_opacity(std::clamp(progress, 0.0, 1.0));
    if (!shown_ && progress <= 0.0)
        set_visible(false);
    queue_resize();
}

Gtk::SizeRequestMode AssistantPlace::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void AssistantPlace::measure_vfunc(Gtk::Orientation orientation,
                                   int,
                                   int& minimum,
                                   int& natural,
                                   int& minimumBaseline,
                                   int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // A spring may overshoot; the place never grows past the panel.
        minimum = natural = static_cast<int>(std::lround(width_ * std::clamp(progress_.value(), 0.0, 1.0)));
    } else if (child_) {
        int ignored = 0;
        child_->measure(Gtk::Orientation::VERTICAL, width_, minimum, natural, ignored, ignored);
    }
}

void AssistantPlace::size_allocate_vfunc(int, int height, int baseline) {
    // Full width from the place's leading edge: what doesn't fit yet lies
    // beyond the window's edge, clipped.
    if (child_)
        child_->size_allocate(Gtk::Allocation(0, 0, width_, height), baseline);
}

}  // namespace orvo
