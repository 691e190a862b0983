#include "core/PageView.h"

#include <algorithm>

namespace orvo {

namespace {

struct OrvoPageView {
    WebKitWebView parent;
};

struct OrvoPageViewClass {
    WebKitWebViewClass parent;
};

// WebKit registers its dialog types when it first shows one: until then no
// page has a dialog.
bool isOfType(GtkWidget* widget, const char* name) {
    const GType type = g_type_from_name(name);
    return type && g_type_is_a(G_OBJECT_TYPE(widget), type);
}

// Depth first, in the order the widgets are drawn (and Tab goes).
template <class Match>
GtkWidget* findWithin(GtkWidget* widget, const Match& match) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (match(child))
            return child;
        if (GtkWidget* found = findWithin(child, match))
            return found;
    }
    return nullptr;
}

bool within(GtkWidget* widget, GtkWidget* ancestor) {
    return widget && (widget == ancestor || gtk_widget_is_ancestor(widget, ancestor));
}

// WebKit allocates the dialog over the whole page; its box goes in the
// middle at the size it asks for, or, where the page is smaller than that,
// from the page's top left corner, so its title shows.
void centre(GtkWidget* dialog) {
    GtkWidget* box = PageView::dialogBox(dialog);
    if (!box || !gtk_widget_get_visible(box))
        return;
    GtkRequisition natural;
    gtk_widget_get_preferred_size(box, nullptr, &natural);
    GtkAllocation middle;
    middle.x = std::max(0, (gtk_widget_get_width(dialog) - natural.width) / 2);
    middle.y = std::max(0, (gtk_widget_get_height(dialog) - natural.height) / 2);
    middle.width = natural.width;
    middle.height = natural.height;
    gtk_widget_size_allocate(box, &middle, -1);
}

// Gives the keys to the dialog: where they are in it already they stay;
// else to its first field (a prompt's answer, the login's user name), else
// to the button that Return answers it with (WebKit makes it the window's
// default while the dialog shows), else to its first control.
bool focusInto(GtkWidget* dialog) {
    GtkRoot* root = gtk_widget_get_root(dialog);
    if (!root)
        return false;
    if (within(gtk_root_get_focus(root), dialog))
        return true;
    GtkWidget* field = findWithin(dialog, [](GtkWidget* widget) {
        return GTK_IS_EDITABLE(widget) && gtk_widget_is_visible(widget) && gtk_widget_is_sensitive(widget);
    });
    if (field && gtk_widget_grab_focus(field))
        return true;
    if (GTK_IS_WINDOW(root)) {
        GtkWidget* answer = gtk_window_get_default_widget(GTK_WINDOW(root));
        if (answer && within(answer, dialog) && gtk_widget_grab_focus(answer))
            return true;
    }
    return gtk_widget_child_focus(dialog, GTK_DIR_TAB_FORWARD);
}

// The login dialog's Cancel: of its buttons, the first that is not the one
// Return answers with.
GtkWidget* cancelButton(GtkWidget* dialog) {
    GtkRoot* root = gtk_widget_get_root(dialog);
    GtkWidget* answer =
        root && GTK_IS_WINDOW(root) ? gtk_window_get_default_widget(GTK_WINDOW(root)) : nullptr;
    return findWithin(dialog, [answer](GtkWidget* widget) {
        return GTK_IS_BUTTON(widget) && !GTK_IS_TOGGLE_BUTTON(widget) && widget != answer &&
               gtk_widget_is_visible(widget) && gtk_widget_is_sensitive(widget);
    });
}

// Escape cancels the login dialog, which has no key for it: its Cancel
// button is clicked, as a hand would, and the page shows what the site
// sends to those it does not know. Taken on its way down, before the
// dialog's fields or the window's own Escape see it.
gboolean onKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer view) {
    constexpr auto modifiers =
        GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK | GDK_META_MASK;
    if (keyval != GDK_KEY_Escape || (state & modifiers))
        return FALSE;
    GtkWidget* shown = PageView::dialog(GTK_WIDGET(view));
    if (!shown || !PageView::isLogin(shown))
        return FALSE;
    GtkWidget* cancel = cancelButton(shown);
    if (!cancel)
        return FALSE;
    g_signal_emit_by_name(cancel, "clicked");
    return TRUE;
}

G_DEFINE_TYPE(OrvoPageView, orvo_page_view, WEBKIT_TYPE_WEB_VIEW)

void orvo_page_view_init(OrvoPageView* self) {
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(onKeyPressed), self);
    gtk_widget_add_controller(GTK_WIDGET(self), keys);
}

void allocate(GtkWidget* view, int width, int height, int baseline) {
    GTK_WIDGET_CLASS(orvo_page_view_parent_class)->size_allocate(view, width, height, baseline);
    if (GtkWidget* shown = PageView::dialog(view))
        centre(shown);
}

gboolean grabFocus(GtkWidget* view) {
    if (GtkWidget* shown = PageView::dialog(view); shown && focusInto(shown))
        return TRUE;
    return GTK_WIDGET_CLASS(orvo_page_view_parent_class)->grab_focus(view);
}

void orvo_page_view_class_init(OrvoPageViewClass* type) {
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(type);
    widget->size_allocate = allocate;
    widget->grab_focus = grabFocus;
}

}  // namespace

GType PageView::type() {
    return orvo_page_view_get_type();
}

GtkWidget* PageView::dialog(GtkWidget* view) {
    for (GtkWidget* child = gtk_widget_get_first_child(view); child;
         child = gtk_widget_get_next_sibling(child))
        if (gtk_widget_get_visible(child) && isOfType(child, "WebKitWebViewDialog"))
            return child;
    return nullptr;
}

bool PageView::isLogin(GtkWidget* dialog) {
    return isOfType(dialog, "WebKitAuthenticationDialog");
}

GtkWidget* PageView::dialogBox(GtkWidget* dialog) {
    return gtk_widget_get_first_child(dialog);
}

}  // namespace orvo
