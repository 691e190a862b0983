#include "kit/PopoverEdge.h"

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>

#include "core/Desk.h"
#include "platform/Compositing.h"

namespace orvo::PopoverEdge {

namespace {

constexpr const char* installedKey = "orvo-popover-edge";
// Marks a popover whose arrow was taken away while nothing composited.
constexpr const char* arrowTakenKey = "orvo-popover-arrow-taken";

// The sheet is added to the display while it isn't composited and taken
// away once it is, so the two looks switch for every popover at once.
struct Switch {
    GdkDisplay* display;
    Glib::RefPtr<Gtk::CssProvider> provider;
    bool added = false;

    void follow(bool composited) {
        auto* provider = GTK_STYLE_PROVIDER(this->provider->gobj());
        if (!composited && !added)
            // Above the views' own sheets, which give some popovers a look
            // of their own.
            gtk_style_context_add_provider_for_display(display, provider,
                                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        else if (composited && added)
            gtk_style_context_remove_provider_for_display(display, provider);
        added = !composited;
    }
};

// A style rule cannot take an arrow away, and the strip it stands in would
// show black beside it, so a popover made ready to show while nothing
// composites shows none, and gets its arrow back when it is made ready
// once compositing has started. Popovers make their surface again for each
// showing (PopoverSurface), so each showing follows the display of the
// moment; a popover that keeps its surface follows when it next makes one.
gboolean onRealize(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1)
        return TRUE;
    auto* object = g_value_get_object(&values[0]);
    if (!object || !GTK_IS_POPOVER(object))
        return TRUE;
    auto* popover = GTK_POPOVER(object);
    const bool composited = Compositing::of(gtk_widget_get_display(GTK_WIDGET(popover))).composited();
    const bool taken = g_object_get_data(G_OBJECT(popover), arrowTakenKey);
    if (!composited && gtk_popover_get_has_arrow(popover)) {
        gtk_popover_set_has_arrow(popover, FALSE);
        g_object_set_data(G_OBJECT(popover), arrowTakenKey, GINT_TO_POINTER(1));
    } else if (composited && taken) {
        g_object_set_data(G_OBJECT(popover), arrowTakenKey, nullptr);
        gtk_popover_set_has_arrow(popover, TRUE);
    }
    return TRUE;
}

}  // namespace

std::string css() {
    const std::string edge = "1px solid " + Desk::line.hex();
    return "popover > contents, popover > arrow { box-shadow: none; border: " + edge +
           "; border-radius: 0; }\n";
}

void install(const Glib::RefPtr<Gdk::Display>& display) {
    if (!display || g_object_get_data(G_OBJECT(display->gobj()), installedKey))
        return;
    auto* state = new Switch{display->gobj(), Gtk::CssProvider::create()};
    state->provider->load_from_data(css());
    g_object_set_data_full(G_OBJECT(display->gobj()), installedKey, state,
                           [](gpointer state) { delete static_cast<Switch*>(state); });

    auto& compositing = Compositing::of(display->gobj());
    compositing.signalChanged().connect([state, &compositing] { state->follow(compositing.composited()); });
    state->follow(compositing.composited());

    static const bool hooked = [] {
        // The class must exist for its signal to be found.
        g_type_class_unref(g_type_class_ref(GTK_TYPE_POPOVER));
        g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, &onRealize, nullptr,
                                   nullptr);
        return true;
    }();
    (void)hooked;
}

}  // namespace orvo::PopoverEdge
