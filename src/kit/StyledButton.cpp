/*
 * A change of the pressed state sends a spring to a new scale, each spring step queues a redraw,
 * and the snapshot draws the subclass's fill and the stock button content under that one scale.
 * Painting and hit testing start from the same border box, but hit testing ignores the scale, so
 * the clickable shape stays full size while the button shrinks.
 */
#include "kit/StyledButton.h"

#include "kit/DeskStyle.h"
#include "kit/Paint.h"

namespace orvo {

StyledButton::StyledButton(const char* cssClass, double pressedScale)
    : pressedScale_(pressedScale), scale_(*this, 1.0, [this](double) { queue_draw(); }) {
    DeskStyle::install(Gdk::Display::get_default());
    add_css_class(cssClass);
    set_has_frame(false);
    signal_state_flags_changed().connect([this](Gtk::StateFlags) { onStateFlagsChanged(); });
}

void StyledButton::on_realize() {
    // The constructor could name only the default display; a realized button knows its own, which
    // may be another.
    DeskStyle::install(get_display());
    Gtk::Button::on_realize();
}

void StyledButton::onStateFlagsChanged() {
    const bool pressed = (get_state_flags() & Gtk::StateFlags::ACTIVE) == Gtk::StateFlags::ACTIVE;
    // Hover and focus change the flags too; without this check they would restart the spring.
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    scale_.animate(pressed ? pressedScale_ : 1.0, Motion::bouncy);
}

StyledButton::Box StyledButton::borderBox() const {
    // Drawing and hit testing happen in content-box coordinates, while the
    // shape covers the padding too.
    const auto style = get_style_context();
    const Gtk::Border padding = style->get_padding();
    const Gtk::Border border = style->get_border();
    const double left = padding.get_left() + border.get_left();
    const double top = padding.get_top() + border.get_top();
    // With 8 px padding, a 1 px border and content 20 px wide, x is -9 and the width 38.
    return {-left, -top, get_width() + left + padding.get_right() + border.get_right(),
            get_height() + top + padding.get_bottom() + border.get_bottom()};
}

void StyledButton::fillRounded(const Glib::RefPtr<Gtk::Snapshot>& snapshot,
                               const Box& box,
                               double radius,
                               Color colour,
                               double opacity) {
    if (opacity <= 0)
        return;
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(static_cast<float>(box.x), static_cast<float>(box.y),
                           static_cast<float>(box.width), static_cast<float>(box.height));
    GskRoundedRect shape;
    gsk_rounded_rect_init_from_rect(&shape, &bounds, static_cast<float>(radius));
    // The colour fills the whole rectangle, so this clip alone rounds the corners; it needs the
    // matching pop below.
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &shape);
    const Gdk::RGBA fill = rgba(colour, opacity);
    gtk_snapshot_append_color(snapshot->gobj(), fill.gobj(), &bounds);
    gtk_snapshot_pop(snapshot->gobj());
}

void StyledButton::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const Box box = borderBox();
    const float cx = static_cast<float>(box.x + box.width / 2);
    const float cy = static_cast<float>(box.y + box.height / 2);
    const float s = static_cast<float>(scale_.value());
    snapshot->save();
    graphene_point_t centre = GRAPHENE_POINT_INIT(cx, cy);
    graphene_point_t back = GRAPHENE_POINT_INIT(-cx, -cy);
    // Scaling happens about the centre: for a box from -10 to 90, cx is 40, and a scale of 0.9
    // puts the left edge at -5.
    gtk_snapshot_translate(snapshot->gobj(), &centre);
    snapshot->scale(s, s);
    gtk_snapshot_translate(snapshot->gobj(), &back);
    paintFill(snapshot, box);
    Gtk::Button::snapshot_vfunc(snapshot);
    snapshot->restore();
}

bool StyledButton::contains_vfunc(double x, double y) const {
    const Box box = borderBox();
    return insideShape(x - box.x, y - box.y, box.width, box.height);
}

}  // namespace orvo
