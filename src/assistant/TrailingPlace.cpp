#include "assistant/TrailingPlace.h"

#include <algorithm>

namespace orvo {

TrailingPlace::TrailingPlace(Gtk::Widget& child) : child_(child) {
    // A place, not a control: screen readers go straight to what it holds.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr);
    // The child fills what it is given: any other alignment would have GTK
    // ask it its width for a height again.
    child_.set_halign(Gtk::Align::FILL);
    child_.set_parent(*this);
}

TrailingPlace::~TrailingPlace() {
    child_.unparent();
}

Gtk::SizeRequestMode TrailingPlace::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

int TrailingPlace::childWidth(int width) const {
    int minimum = 0, natural = 0, ignored = 0;
    child_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    return std::max(minimum, std::min(natural, width));
}

void TrailingPlace::measure_vfunc(Gtk::Orientation orientation,
                                  int forSize,
                                  int& minimum,
                                  int& natural,
                                  int& minimumBaseline,
                                  int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    if (!child_.get_visible())
        return;
    int ignored = 0;
    if (orientation == Gtk::Orientation::HORIZONTAL)
        child_.measure(orientation, -1, minimum, natural, ignored, ignored);
    else
        child_.measure(orientation, forSize < 0 ? -1 : childWidth(forSize), minimum, natural, ignored, ignored);
}

void TrailingPlace::size_allocate_vfunc(int width, int height, int) {
    if (!child_.get_visible())
        return;
    const int childWide = childWidth(width);
    const int x = get_direction() == Gtk::TextDirection::RTL ? 0 : width - childWide;
    child_.size_allocate(Gtk::Allocation(x, 0, childWide, height), -1);
}

}  // namespace orvo
