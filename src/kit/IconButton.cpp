/*
 * Sizes a round button from its style and keeps the active flag, the CSS class and the painted
 * fill in step. The fill is worked out from the current accent at each paint, so no colour is
 * stored here.
 */
#include "kit/IconButton.h"

#include <algorithm>
#include <cmath>

#include "kit/Accent.h"

namespace orvo {

IconButton::IconButton(IconButtonStyle style)
    : StyledButton("orvo-icon-button", IconButtonStyle::pressedScale) {
    style_ = style;
    const int side = static_cast<int>(std::lround(style.size));
    set_size_request(side, side);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    setActive(style.active);
}

void IconButton::setActive(bool active) {
    style_.active = active;
    if (active)
        add_css_class("active");
    else
        remove_css_class("active");
    queue_draw();
}

void IconButton::paintFill(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const Box& box) {
    const auto look = style_.look(Accent::of(*this));
    fillRounded(snapshot, box, std::min(box.width, box.height) / 2, look.fill, look.fillOpacity);
}

bool IconButton::insideShape(double x, double y, double width, double height) const {
    const double r = std::min(width, height) / 2;
    // In a 32 by 32 box the point (2, 2) is about 19.8 from the centre, beyond the radius of 16,
    // so it misses.
    return std::hypot(x - width / 2, y - height / 2) <= r;
}

}  // namespace orvo
