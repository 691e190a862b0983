/*
 * Keeps a window's focus ring showing while the keyboard is in use. A capture-phase controller
 * records in a per-window Ring whether the last press was a key's, and the two notify handlers
 * read that flag to turn focus-visible back on when the focus moves or GTK hides the ring.
 */
#include "kit/FocusRing.h"

#include <gtk/gtk.h>

namespace orvo {
namespace {

const char* const ringKey = "orvo-focus-ring";

// What the rule knows of one window.
struct Ring {
    // The last press in the window was a key's.
    bool keys = false;
};

gboolean onEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
    auto& ring = *static_cast<Ring*>(data);
    switch (gdk_event_get_event_type(event)) {
        case GDK_KEY_PRESS:
            ring.keys = true;
            break;
        case GDK_BUTTON_PRESS:
        case GDK_TOUCH_BEGIN:
            ring.keys = false;
            break;
        default:
            break;
    }
    // Only observes: the event goes on to the widgets.
    return FALSE;
}

void showWhileKeys(GtkWindow* window, const Ring& ring) {
    // Setting the property notifies again; the test for already visible ends that loop.
    if (ring.keys && gtk_root_get_focus(GTK_ROOT(window)) && !gtk_window_get_focus_visible(window))
        gtk_window_set_focus_visible(window, TRUE);
}

void onFocusChanged(GtkWindow* window, GParamSpec*, gpointer data) {
    showWhileKeys(window, *static_cast<Ring*>(data));
}

}  // namespace

void FocusRing::keep(Gtk::Window& window) {
    GObject* object = G_OBJECT(window.gobj());
    // A second call would otherwise free the Ring that the first call's handlers still point to.
    if (g_object_get_data(object, ringKey))
        return;
    auto* ring = new Ring;
    g_object_set_data_full(object, ringKey, ring, [](gpointer data) { delete static_cast<Ring*>(data); });
    // On the way down, before any widget takes the event.
    GtkEventController* events = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(events, GTK_PHASE_CAPTURE);
    g_signal_connect(events, "event", G_CALLBACK(&onEvent), ring);
    gtk_widget_add_controller(GTK_WIDGET(window.gobj()), events);
    g_signal_connect(object, "notify::focus-widget", G_CALLBACK(&onFocusChanged), ring);
    g_signal_connect(object, "notify::focus-visible", G_CALLBACK(&onFocusChanged), ring);
}

}  // namespace orvo
