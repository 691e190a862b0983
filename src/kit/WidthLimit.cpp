#include "kit/WidthLimit.h"

#include <algorithm>

namespace orvo {

WidthLimit::WidthLimit(Gtk::Widget& child, std::optional<int> limit, bool mayOverflow, Gtk::Align place)
    : child_(child), limit_(limit), mayOverflow_(mayOverflow), place_(place) {
    child_.set_parent(*this);
    // Held by the widget tree, this widget is destroyed too late to let go
    // of its child in the destructor; the tree disposes of it first.
    signal_destroy().connect(sigc::mem_fun(*this, &WidthLimit::release));
}

WidthLimit::~WidthLimit() {
    release();
}

void WidthLimit::release() {
    if (!holding_)
        return;
    holding_ = false;
    child_.unparent();
}

void WidthLimit::childWidths(int& minimum, int& natural) const {
    int ignored = 0;
    child_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
}

int WidthLimit::childWidth(int width) const {
    if (!holding_)
        return 0;
    int minimum = 0;
    int natural = 0;
    childWidths(minimum, natural);
    return std::max(minimum, std::min(width, limit_.value_or(natural)));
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
        childWidths(childMinimum, childNatural);
        minimum = mayOverflow_ ? 0 : childMinimum;
        natural = std::max(childMinimum, limit_.value_or(childNatural));
        return;
    }
    // The child's height for the width it will take, not for ours.
    int ignored = 0;
    child_.measure(orientation, forSize >= 0 ? childWidth(forSize) : -1, minimum, natural, ignored, ignored);
}

void WidthLimit::size_allocate_vfunc(int width, int height, int baseline) {
    if (!holding_)
        return;
    const int childWidth = this->childWidth(width);
    // Centred, and sticking out evenly on both sides when wider than we are;
    // or at the trailing end, the right in a left-to-right text.
    int x = (width - childWidth) / 2;
    if (place_ == Gtk::Align::END)
        x = get_direction() == Gtk::TextDirection::RTL ? 0 : width - childWidth;
    Gtk::Allocation allocation(x, 0, childWidth, height);
    child_.size_allocate(allocation, baseline);
}

}  // namespace orvo
