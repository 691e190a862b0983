#include "PageMenu.h"

#include <gtest/gtest.h>

#include "RealInput.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"

namespace orvo::test {
namespace {

// The context menu that the engine shows over `view` now, or null: its
// popovers are the view's own children, one for each menu it has shown.
GtkWidget* openMenu(Gtk::Widget& view) {
    for (GtkWidget* child = gtk_widget_get_first_child(view.gobj()); child;
         child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER_MENU(child) && gtk_widget_get_mapped(child))
            return child;
    return nullptr;
}

// The shown item of a menu that reads `label`, mnemonic marks aside.
GtkWidget* shownItem(GtkWidget* within, const std::string& label) {
    for (GtkWidget* child = gtk_widget_get_first_child(within); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (gtk_widget_get_mapped(child) && g_object_class_find_property(G_OBJECT_GET_CLASS(child), "text")) {
            gchar* text = nullptr;
            g_object_get(child, "text", &text, nullptr);
            std::string shown = text ? text : "";
            g_free(text);
            std::erase(shown, '_');
            if (shown == label)
                return child;
        }
        if (GtkWidget* found = shownItem(child, label))
            return found;
    }
    return nullptr;
}

}  // namespace

void pickFromPageMenu(Gtk::Widget& view, const std::string& label, int dx) {
    ASSERT_TRUE(waitForFrames(view)) << "the view drew no frames";
    ASSERT_TRUE(realClicksAt(view, 3, 1, dx, 0)) << "needs an X display with XTest";
    GtkWidget* menu = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (menu = openMenu(view)) != nullptr; }, patience))
        << "no menu for " << label;
    GtkWidget* item = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (item = shownItem(menu, label)) != nullptr; }, patience))
        << "no " << label << " in the page's menu";
    ASSERT_TRUE(waitForFrames(*Glib::wrap(menu))) << "the menu drew no frames";
    ASSERT_TRUE(realClick(*Glib::wrap(item), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return !gtk_widget_get_mapped(menu); }, patience));
}

}  // namespace orvo::test
