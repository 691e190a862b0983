/*
 * Lays out one child at no more than a set width and centres it in the space left over. Measuring
 * and allocating clamp the child's width in the same way, so the height asked for fits the width
 * the child then gets.
 */
#include "window/WidthLimit.h"

#include <algorithm>

namespace orvo {

WidthLimit::WidthLimit(Gtk::Widget& child, int limit) : child_(child), limit_(limit) {
    child_.set_parent(*this);
    // Held by the widget tree, this widget is destroyed too late to let go
    // of its child in the destructor; the tree disposes of it first.
    signal_destroy().connect(sigc::mem_fun(*this, &WidthLimit::release));
}

WidthLimit::~WidthLimit() {
    release();
}

// Runs from the destroy signal and again from the destructor; the flag makes the second call do
// nothing.
void WidthLimit::release() {
    if (!holding_)
        return;
    holding_ = false;
    child_.unparent();
}

Gtk::SizeRequestMode WidthLimit::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void WidthLimit::measure_vfunc(Gtk::Orientation orientation,
                               int forSize,
                               int& minimum,
                               int& natural,
                               int& minimumBaseline,
                               int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    if (!holding_)
        return;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        int childMinimum = 0;
        int childNatural = 0;
        int ignored = 0;
        child_.measure(orientation, -1, childMinimum, childNatural, ignored, ignored);
        minimum = childMinimum;
        // The child's natural width is ignored: with a limit of 600, a child that would like 300
        // still leads to 600. The maximum keeps natural from falling below minimum.
        natural = std::max(childMinimum, limit_);
        return;
    }
    // The child's height for the width it will be given, not for ours.
    int width = forSize;
    if (width >= 0) {
        int childMinimum = 0;
        int childNatural = 0;
        int ignored = 0;
        child_.measure(Gtk::Orientation::HORIZONTAL, -1, childMinimum, childNatural, ignored, ignored);
        // The child's minimum is applied last and so beats the limit: with a limit of 600 and a
        // minimum of 700, a width of 800 gives 700.
        width = std::max(childMinimum, std::min(width, limit_));
    }
    int ignored = 0;
    child_.measure(orientation, width, minimum, natural, ignored, ignored);
}

void WidthLimit::size_allocate_vfunc(int width, int height, int baseline) {
    if (!holding_)
        return;
    int childMinimum = 0;
    int childNatural = 0;
    int ignored = 0;
    child_.measure(Gtk::Orientation::HORIZONTAL, -1, childMinimum, childNatural, ignored, ignored);
    const int childWidth = std::max(childMinimum, std::min(width, limit_));
    // A width of 901 and a child width of 600 give x = 150; the odd pixel falls on the right.
    Gtk::Allocation allocation((width - childWidth) / 2, 0, childWidth, height);
    child_.size_allocate(allocation, baseline);
}

}  // namespace orvo
