/*
 * Paints the window's ground as a passive layer that takes no pointer input or focus and is hidden
 * from assistive technology. The setters store a value and queue a redraw; snapshot_vfunc() works
 * out the colours from both values at each draw.
 */
#include "window/BrowserFrame.h"

#include <gtkmm/snapshot.h>

#include "core/Desk.h"
#include "kit/DotGrid.h"

namespace orvo {

BrowserFrame::BrowserFrame(bool isPrivate, Color tint) : isPrivate_(isPrivate), tint_(tint) {
    set_hexpand(true);
    set_vexpand(true);
    set_can_target(false);
    set_focusable(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void BrowserFrame::setPrivate(bool isPrivate) {
    isPrivate_ = isPrivate;
    queue_draw();
}

void BrowserFrame::setTint(Color tint) {
    tint_ = tint;
    queue_draw();
}

// A private window ignores the tint, which stays stored and shows again after setPrivate(false).
BrowserFrame::Colours BrowserFrame::colours(bool isPrivate, Color tint) {
    if (isPrivate)
        return {Color{22, 20, 31}, Color{255, 255, 255}, 0.06};
    return {tint, Desk::ink, 0.09};
}

void BrowserFrame::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const int w = get_width();
    const int h = get_height();
    if (w <= 0 || h <= 0)
        return;
    const Colours c = colours(isPrivate_, tint_);
    DotGrid::append(snapshot->gobj(), w, h, c.ground, c.dot, c.dotOpacity);
}

}  // namespace orvo
