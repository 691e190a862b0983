/*
 * Changes how a scrolled window takes keyboard focus by replacing a handler in its GTK class.
 */
#include "kit/ScrollArea.h"

namespace orvo {

ScrollAreaFocus::ScrollAreaFocus() : Glib::ExtraClassInit(&ScrollAreaFocus::classInit) {}

void ScrollAreaFocus::classInit(void* klass, void*) {
    GTK_WIDGET_CLASS(klass)->focus = [](GtkWidget* area, GtkDirectionType direction) -> gboolean {
        GtkWidget* child = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(area));
        // Without a child this is false, which lets the focus move on.
        return child && gtk_widget_child_focus(child, direction);
    };
}

ScrollArea::ScrollArea() : Glib::ObjectBase("OrvoScrollArea") {
    set_focusable(false);
}

}  // namespace orvo
