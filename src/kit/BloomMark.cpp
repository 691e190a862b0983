/*
 * Paints the petal mark, either as a widget or straight onto a cairo context. The setters store a
 * value and queue a redraw; the snapshot passes the stored values and the widget's size to the
 * static draw, which takes its geometry from BloomPetals.
 */
#include "kit/BloomMark.h"

#include <gtkmm/snapshot.h>

#include "kit/BloomPetals.h"
#include "kit/Paint.h"

namespace orvo {

BloomMark::BloomMark(Color color, bool small) : color_(color), small_(small) {
    set_can_target(false);
    set_focusable(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void BloomMark::setColor(Color color) {
    color_ = color;
    queue_draw();
}

void BloomMark::setSmall(bool small) {
    small_ = small;
    queue_draw();
}

void BloomMark::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const int w = get_width();
    const int h = get_height();
    if (w <= 0 || h <= 0)
        return;
    auto cr = snapshot->append_cairo(Gdk::Rectangle(0, 0, w, h));
    draw(cr, w, h, color_, small_);
}

void BloomMark::draw(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, Color color, bool small) {
    const BloomPetals petals{small};
    const double s = BloomPetals::scale(w, h);
    // In a 100 x 100 area with small set, s is 0.1, the origin is (51.6, 54.9) and the opening is
    // 22 wide.
    const Point o = BloomPetals::origin(0, 0, w, h);
    const double side = petals.openingSide() * s;

    cr->save();
    // The petals and the opening are composited as one group, so the opening
    // erases only the petals and shows what lies behind the mark.
    cr->push_group();
    cr->set_fill_rule(Cairo::Context::FillRule::WINDING);
    petals.path(0, 0, w, h).addTo(cr);
    setSource(cr, color);
    cr->fill();
    // DEST_OUT removes what the source's alpha covers, so the black is never seen but must be
    // opaque.
    cr->set_operator(Cairo::Context::Operator::DEST_OUT);
    cr->rectangle(o.x - side / 2, o.y - side / 2, side, side);
    cr->set_source_rgba(0, 0, 0, 1);
    cr->fill();
    // Popping also brings back the operator from before the group, so the paint doesn't erase.
    cr->pop_group_to_source();
    cr->paint();
    cr->restore();
}

}  // namespace orvo
