/*
 * Draws a square site picture from one of two sources: the tab's own icon, painted here as a
 * texture, or the child siteIcon_ when there is none. Whether icon_ is null decides this
 * everywhere, and the child's visibility is kept opposite to it. Host and icon can change later,
 * while the size is fixed at construction.
 */
#include "window/BrowserSiteBadge.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

namespace orvo {

// Members are initialised in the order they are declared, so siteIcon_ receives the clamped size_.
// The body has to test icon_, as the parameter has been moved from.
BrowserSiteBadge::BrowserSiteBadge(std::string host, FaviconStore::Image icon, int size, FaviconStore& store)
    : size_(std::max(size, 0)), icon_(std::move(icon)), siteIcon_(std::move(host), size_, false, store) {
    siteIcon_.set_parent(*this);
    siteIcon_.set_visible(!icon_);
    // The row's or tile's title names the site.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

BrowserSiteBadge::~BrowserSiteBadge() {
    // The child is a member and has to be detached before it is destroyed.
    siteIcon_.unparent();
}

void BrowserSiteBadge::setHost(std::string host) {
    siteIcon_.setHost(std::move(host));
}

void BrowserSiteBadge::setIcon(FaviconStore::Image icon) {
    if (icon == icon_)
        return;
    icon_ = std::move(icon);
    siteIcon_.set_visible(!icon_);
    // Replacing one icon with another leaves the child's visibility as it was, so the redraw is
    // asked for explicitly.
    queue_draw();
}

Gtk::SizeRequestMode BrowserSiteBadge::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void BrowserSiteBadge::measure_vfunc(Gtk::Orientation,
                                     int,
                                     int& minimum,
                                     int& natural,
                                     int& minimumBaseline,
                                     int& naturalBaseline) const {
    minimum = natural = size_;
    minimumBaseline = naturalBaseline = -1;
}

void BrowserSiteBadge::size_allocate_vfunc(int width, int height, int baseline) {
    siteIcon_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void BrowserSiteBadge::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!icon_) {
        snapshot_child(siteIcon_, snapshot);
        return;
    }
    GtkSnapshot* s = snapshot->gobj();
    const float side = static_cast<float>(size_);
    if (side <= 0)
        return;
    // Centred in what the parent gave, stretched to the square whatever the
    // icon's own proportions.
    const float x = (static_cast<float>(get_width()) - side) / 2;
    const float y = (static_cast<float>(get_height()) - side) / 2;
    const graphene_rect_t frame = GRAPHENE_RECT_INIT(x, y, side, side);
    GskRoundedRect clip;
    // The corner radius follows the size: a badge of 18 gets 18 * 0.22 = 3.96.
    gsk_rounded_rect_init_from_rect(&clip, &frame, side * 0.22f);
    gtk_snapshot_push_rounded_clip(s, &clip);
    // Resampled in device pixels: size 18 at scale factor 2 makes a 36 by 36 texture, drawn into
    // the 18 by 18 frame.
    const auto& drawn = stretched_.at(icon_, size_ * get_scale_factor(), size_ * get_scale_factor());
    gtk_snapshot_append_texture(s, drawn->gobj(), &frame);
    // Closes the clip pushed above; a return between the two would leave the snapshot unbalanced.
    gtk_snapshot_pop(s);
}

}  // namespace orvo
