#include "kit/PopoverSurface.h"

#include <gtk/gtk.h>

namespace orvo::PopoverSurface {
namespace {

// Runs ahead of every handler of the popover's "closed", which GTK emits
// last in hiding it.
gboolean onClosed(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1)
        return TRUE;
    auto* popover = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    if (popover && GTK_IS_POPOVER(popover) && !gtk_widget_get_visible(popover) &&
        gtk_widget_get_realized(popover) && !gtk_widget_in_destruction(popover))
        gtk_widget_unrealize(popover);
    return TRUE;
}

}  // namespace

void releaseOnClose() {
    static const bool installed = [] {
        // The class must exist for its signal to be found.
        g_type_class_unref(g_type_class_ref(GTK_TYPE_POPOVER));
        g_signal_add_emission_hook(g_signal_lookup("closed", GTK_TYPE_POPOVER), 0, &onClosed, nullptr,
                                   nullptr);
        return true;
    }();
    (void)installed;
}

}  // namespace orvo::PopoverSurface
