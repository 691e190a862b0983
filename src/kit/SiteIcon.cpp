/*
 * Draws a site's icon, or a coloured letter while the store has none, clipped to a circle or a
 * rounded square. A new host or a change in the store leads to update(), which takes the store's
 * current image and queues a redraw; snapshot_vfunc() then picks icon or badge by whether image_
 * is set. The measured size depends on neither, so a redraw is enough and no new layout is needed.
 */
#include "kit/SiteIcon.h"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "core/Desk.h"
#include "core/SiteColor.h"
#include "platform/Unicode.h"

namespace orvo {

namespace {

GdkRGBA rgba(const Color& color) {
    // The colour channels go from 0–255 to 0–1, while alpha is passed on undivided.
    return {static_cast<float>(color.red / 255.0), static_cast<float>(color.green / 255.0),
            static_cast<float>(color.blue / 255.0), static_cast<float>(color.alpha)};
}

}  // namespace

SiteIcon::Badge SiteIcon::badge(std::string_view host) {
    if (host.empty())
        return {"+", SiteColor::of(host)};
    const std::string first = Unicode::prefix(host, 1);
    // Upper-casing can lengthen the text (ß becomes SS), so GLib returns a new string, copied into
    // the badge before it is freed.
    gchar* upper = g_utf8_strup(first.data(), static_cast<gssize>(first.size()));
    Badge result{upper ? upper : first, SiteColor::of(host)};
    g_free(upper);
    return result;
}

SiteIcon::SiteIcon(std::string host, int size, bool round, FaviconStore& store)
    : host_(std::move(host)), size_(std::max(size, 0)), round_(round), store_(store) {
    // The text beside the icon names the site.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    watch();
    update();
}

void SiteIcon::setHost(std::string host) {
    if (host == host_)
        return;
    host_ = std::move(host);
    watch();
    update();
}

void SiteIcon::watch() {
    // The widget is trackable: the store drops the slot when it goes.
    watching_.disconnect();
    watching_ = store_.onIconChanged(host_, sigc::mem_fun(*this, &SiteIcon::update));
}

void SiteIcon::update() {
    image_ = store_.icon(host_);
    queue_draw();
}

// Needs image_ to be set. With a 32 by 32 icon, a request for 16 by 16 pixels gives a reduced
// copy, one for 32 by 32 the icon itself.
const FaviconStore::Image& SiteIcon::scaledImage(int width, int height) {
    // Only ever reduced: an icon smaller than the pixels it covers is drawn as it is.
    if (width >= image_->get_width() || height >= image_->get_height())
        return image_;
    return scaled_.at(image_, width, height);
}

Gtk::SizeRequestMode SiteIcon::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void SiteIcon::measure_vfunc(Gtk::Orientation,
                             int,
                             int& minimum,
                             int& natural,
                             int& minimumBaseline,
                             int& naturalBaseline) const {
    minimum = natural = size_;
    // -1 tells GTK that the widget has no baseline.
    minimumBaseline = naturalBaseline = -1;
}

void SiteIcon::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const float side = static_cast<float>(size_);
    if (side <= 0)
        return;
    // Centres the square in a larger allocation: a side of 16 in a width of 24 starts at 4.
    const float x = (static_cast<float>(get_width()) - side) / 2;
    const float y = (static_cast<float>(get_height()) - side) / 2;
    const graphene_rect_t frame = GRAPHENE_RECT_INIT(x, y, side, side);
    // For a side of 20 the radius is 10 when round, otherwise 4.4 with an icon and 6 with a badge.
    const float radius = round_ ? side / 2 : side * (image_ ? 0.22f : 0.3f);
    GskRoundedRect clip;
    gsk_rounded_rect_init_from_rect(&clip, &frame, radius);
    gtk_snapshot_push_rounded_clip(s, &clip);

    if (image_) {
        // Fitted inside the frame with its aspect ratio kept, and centred.
        const float width = static_cast<float>(image_->get_width());
        const float height = static_cast<float>(image_->get_height());
        // The tighter side decides: a 64 by 32 icon in a side of 16 scales by 0.25 to 16 by 8,
        // placed 4 below the frame's top.
        const float scale = std::min(side / width, side / height);
        const graphene_rect_t bounds = GRAPHENE_RECT_INIT(
            x + (side - width * scale) / 2, y + (side - height * scale) / 2, width * scale, height * scale);
        // Bounds are in logical units; the reduction needs device pixels, twice as many at scale
        // factor 2.
        const int pixels = get_scale_factor();
        const auto& drawn = scaledImage(static_cast<int>(std::lround(bounds.size.width * pixels)),
                                        static_cast<int>(std::lround(bounds.size.height * pixels)));
        gtk_snapshot_append_texture(s, drawn->gobj(), &bounds);
    } else {
        const Badge shown = badge(host_);
        const GdkRGBA ground = rgba(shown.color);
        gtk_snapshot_append_color(s, &ground, &frame);

        auto layout = create_pango_layout(shown.letter);
        // Starting from the widget's own font keeps its family; only size and weight are replaced.
        Pango::FontDescription font = layout->get_context()->get_font_description();
        font.set_absolute_size(side * 0.56 * PANGO_SCALE);
        font.set_weight(Pango::Weight::SEMIBOLD);
        layout->set_font_description(font);
        int width = 0;
        int height = 0;
        layout->get_pixel_size(width, height);
        const graphene_point_t origin = GRAPHENE_POINT_INIT(x + (side - static_cast<float>(width)) / 2,
                                                            y + (side - static_cast<float>(height)) / 2);
        const GdkRGBA ink = rgba(Desk::ink);
        gtk_snapshot_save(s);
        gtk_snapshot_translate(s, &origin);
        gtk_snapshot_append_layout(s, layout->gobj(), &ink);
        gtk_snapshot_restore(s);
    }
    // Balances the clip pushed above, which both branches draw inside.
    gtk_snapshot_pop(s);
}

}  // namespace orvo
