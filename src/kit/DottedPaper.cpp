/*
 * Paints the shared dot grid over the widget's whole current size on each snapshot, in the desk's
 * paper and ink colours. It keeps no state, so a resize needs no bookkeeping here.
 */
#include "kit/DottedPaper.h"

#include <gtkmm/snapshot.h>

#include "core/Desk.h"
#include "kit/DotGrid.h"

namespace orvo {

DottedPaper::DottedPaper() {
    set_hexpand(true);
    set_vexpand(true);
    set_can_target(false);
    set_focusable(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void DottedPaper::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const int w = get_width();
    const int h = get_height();
    if (w <= 0 || h <= 0)
        return;
    DotGrid::append(snapshot->gobj(), w, h, Desk::paper, Desk::ink, dotOpacity);
}

}  // namespace orvo
