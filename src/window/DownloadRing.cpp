/*
 * Draws one download's progress as an arc: setItem ties the item's change signal to a redraw, and
 * each snapshot reads the fraction afresh, so no progress is stored here.
 */
#include "window/DownloadRing.h"

#include <algorithm>
#include <numbers>

#include "core/Desk.h"
#include "kit/Paint.h"

namespace orvo {

DownloadRing::DownloadRing() {
    // The ring lies over the button's symbol, so pointer events have to pass through it.
    set_can_target(false);
    set_visible(false);
}

void DownloadRing::setItem(std::shared_ptr<DownloadItem> item) {
    if (item == item_)
        return;
    // Without this the previous item's changes would go on redrawing a ring that now shows another
    // item.
    itemChanged_.disconnect();
    item_ = std::move(item);
    if (item_)
        itemChanged_ = item_->signalChanged().connect(sigc::mem_fun(*this, &DownloadRing::queue_draw));
    set_visible(item_ != nullptr);
    queue_draw();
}

void DownloadRing::measure_vfunc(Gtk::Orientation,
                                 int,
                                 int& minimum,
                                 int& natural,
                                 int& minimumBaseline,
                                 int& naturalBaseline) const {
    minimum = natural = size;
    minimumBaseline = naturalBaseline = -1;
}

void DownloadRing::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!item_)
        return;
    const double w = get_width();
    const double h = get_height();
    // The stroke is centred on the circle that fills the frame, so half of
    // it lies outside; the drawing area leaves room for that.
    const int out = static_cast<int>(lineWidth);
    auto cr = snapshot->append_cairo(
        Gdk::Rectangle(-out, -out, static_cast<int>(w) + 2 * out, static_cast<int>(h) + 2 * out));
    // A fraction of 0 is drawn as 0.05, an 18 degree arc, and one above 1 as a full circle.
    const double shown = std::clamp(std::max(item_->fraction(), shortestArc), 0.0, 1.0);
    strokeProgressArc(cr, w / 2, h / 2, std::min(w, h) / 2, shown, lineWidth, Desk::sky);
}

}  // namespace orvo
