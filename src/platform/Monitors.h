#pragma once

#include <functional>

#include <gdk/gdk.h>

namespace orvo::Monitors {

// Calls `each` with every monitor of the default display, in the display's
// order; with no display, never.
inline void forEach(const std::function<void(GdkMonitor*)>& each) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    GListModel* monitors = gdk_display_get_monitors(display);
    for (guint i = 0, n = g_list_model_get_n_items(monitors); i < n; ++i) {
        auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
        each(monitor);
        g_object_unref(monitor);
    }
}

}  // namespace orvo::Monitors
