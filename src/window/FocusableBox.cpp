#include "window/FocusableBox.h"

namespace orvo {

FocusableBox::FocusableBox(Gtk::Orientation orientation, int spacing)
    : Glib::ExtraClassInit(&FocusableBox::classInit), Gtk::Box(orientation, spacing) {}

void FocusableBox::classInit(void* klass, void*) {
    // A plain widget's own handlers: focus itself, then its children.
    auto* plain = static_cast<GtkWidgetClass*>(g_type_class_ref(GTK_TYPE_WIDGET));
    GTK_WIDGET_CLASS(klass)->focus = plain->focus;
    GTK_WIDGET_CLASS(klass)->grab_focus = plain->grab_focus;
    g_type_class_unref(plain);
}

}  // namespace orvo
