#include "kit/Accent.h"

#include "core/Desk.h"

namespace orvo::Accent {

namespace {

constexpr const char* key = "orvo-accent";

// Faces read the accent on every frame, up their whole parent chain; a quark
// spares each step the lookup of the key's text.
GQuark quark() {
    static const GQuark q = g_quark_from_static_string(key);
    return q;
}

void redraw(GtkWidget* widget) {
    gtk_widget_queue_draw(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        redraw(child);
}

}  // namespace

Color standard() {
    return Desk::sky;
}

Color of(const Gtk::Widget& widget) {
    for (GtkWidget* w = const_cast<GtkWidget*>(widget.gobj()); w; w = gtk_widget_get_parent(w))
        if (const auto* c = static_cast<const Color*>(g_object_get_qdata(G_OBJECT(w), quark())))
            return *c;
    return standard();
}

void set(Gtk::Widget& widget, std::optional<Color> accent) {
    if (accent)
        g_object_set_qdata_full(G_OBJECT(widget.gobj()), quark(), new Color(*accent),
                                [](gpointer c) { delete static_cast<Color*>(c); });
    else
        g_object_set_qdata(G_OBJECT(widget.gobj()), quark(), nullptr);
    redraw(widget.gobj());
}

}  // namespace orvo::Accent
