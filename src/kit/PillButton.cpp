/*
 * Draws a capsule button in the look its style gives, and limits its shape test to the same
 * capsule.
 */
#include "kit/PillButton.h"

#include <algorithm>

#include "kit/Accent.h"

namespace orvo {

namespace {

const char* kindClass(PillButtonStyle::Kind kind) {
    switch (kind) {
        case PillButtonStyle::Kind::prominent:
            return "prominent";
        case PillButtonStyle::Kind::plain:
            return "plain";
        case PillButtonStyle::Kind::quiet:
            return "quiet";
    }
    return "plain";
}

}  // namespace

PillButton::PillButton(PillButtonStyle::Kind kind, const Glib::ustring& label)
    : StyledButton("orvo-pill", PillButtonStyle::pressedScale), style_{kind} {
    add_css_class(kindClass(kind));
    set_size_request(-1, static_cast<int>(PillButtonStyle::height));
    set_valign(Gtk::Align::CENTER);
    if (!label.empty())
        set_label(label);
}

void PillButton::paintFill(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const Box& box) {
    // Looked up at each paint, so the fill follows the accent then in force.
    const auto look = style_.look(Accent::of(*this));
    fillRounded(snapshot, box, std::min(box.width, box.height) / 2, look.fill, look.fillOpacity);
}

bool PillButton::insideShape(double x, double y, double width, double height) const {
    // A capsule: the rectangle between the two end circles, plus the circles.
    const double r = std::min(width, height) / 2;
    // The nearest point on the line joining the end circles' centres. At 100 by 30 the radius is
    // 15: (5, 5) clamps to (15, 15), and 200 is within 225, so it is inside; (2, 2) gives 338 and
    // is outside.
    const double cx = std::clamp(x, r, width - r);
    const double cy = std::clamp(y, r, height - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

}  // namespace orvo
