#pragma once

#include <chrono>

#include <gtkmm.h>

#include "platform/MainLoop.h"
#include "support/Limits.h"

namespace orvo::test {

// Waits until the window of `widget` has painted `count` whole frames from
// now, so that whatever changed before the call is laid out and drawn (and
// real input meets the widgets where the test sees them). False when the
// widget is not on screen or the frames don't come within the generous limit.
inline bool waitForFrames(Gtk::Widget& widget, int count = 2, std::chrono::milliseconds limit = patience) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
    if (!clock)
        return false;
    // Held, in case the widget leaves its window while the test waits.
    g_object_ref(clock);
    int painted = 0;
    const gulong counting =
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* frames) { ++*frames; }), &painted);
    // A tick callback keeps the clock painting frames while it waits.
    const guint ticking = widget.add_tick_callback([](const Glib::RefPtr<Gdk::FrameClock>&) { return true; });
    const bool done = runMainLoopUntil([&] { return painted >= count; }, limit);
    widget.remove_tick_callback(ticking);
    g_signal_handler_disconnect(clock, counting);
    g_object_unref(clock);
    return done;
}

// Runs the main loop until everything it already has to do is done: an idle
// of the lowest priority comes only after all work that is ready before it.
inline bool runPendingWork(std::chrono::milliseconds limit = patience) {
    bool reached = false;
    const guint idle = g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &reached, nullptr);
    const bool done = runMainLoopUntil([&] { return reached; }, limit);
    if (!reached)
        g_source_remove(idle);
    return done;
}

}  // namespace orvo::test
