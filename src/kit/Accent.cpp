#include "kit/Accent.h"

#include "core/Desk.h"

namespace orvo::Accent {

namespace {

constexpr const char* key = "orvo-accent";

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
        if (const auto* c = static_cast<const Color*>(g_object_get_data(G_OBJECT(w), key)))
            return *c;
    return standard();
}

void set(Gtk::Widget& widget, std::optional<Color> accent) {
    if (accent)
        g_object_set_data_full(G_OBJECT(widget.gobj()), key, new Color(*accent),
                               [](gpointer c) { delete static_cast<Color*>(c); });
    else
        g_object_set_data(G_OBJECT(widget.gobj()), key, nullptr);
    redraw(widget.gobj());
}

}  // namespace orvo::Accent
