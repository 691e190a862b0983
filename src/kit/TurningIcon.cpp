/*
 * Draws a child image through a rotation applied only at snapshot time, so a new angle costs a
 * redraw and no relayout.
 */
#include "kit/TurningIcon.h"

#include <gtkmm/binlayout.h>
#include <gtkmm/snapshot.h>

namespace orvo {

TurningIcon::TurningIcon(const std::string& iconName, int pixelSize) {
    set_layout_manager(Gtk::BinLayout::create());
    image_.set_from_icon_name(iconName);
    image_.set_pixel_size(pixelSize);
    image_.set_parent(*this);
}

TurningIcon::~TurningIcon() {
    // A child parented by hand must be unparented before this widget goes, while the member image
    // still exists.
    image_.unparent();
}

void TurningIcon::setAngle(double degrees) {
    if (degrees == angle_)
        return;
    angle_ = degrees;
    queue_draw();
}

void TurningIcon::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float w = static_cast<float>(get_width());
    const float h = static_cast<float>(get_height());
    snapshot->save();
    graphene_point_t centre = GRAPHENE_POINT_INIT(w / 2, h / 2);
    graphene_point_t back = GRAPHENE_POINT_INIT(-w / 2, -h / 2);
    // Moves the pivot to the middle, since rotation turns about the origin; a 16 px square turns
    // about (8, 8).
    gtk_snapshot_translate(snapshot->gobj(), &centre);
    gtk_snapshot_rotate(snapshot->gobj(), static_cast<float>(angle_));
    gtk_snapshot_translate(snapshot->gobj(), &back);
    snapshot_child(image_, snapshot);
    snapshot->restore();
}

}  // namespace orvo
