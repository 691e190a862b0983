#include "kit/TickingWidget.h"

#include <gtk/gtk.h>

#include "kit/TimelineClock.h"

namespace orvo {

namespace {

// The toplevel surface the widget shows on: a popover's surface is a popup
// of its window's.
GdkSurface* toplevelOf(GtkWidget* widget) {
    GtkNative* native = gtk_widget_get_native(widget);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    while (surface && GDK_IS_POPUP(surface))
        surface = gdk_popup_get_parent(GDK_POPUP(surface));
    return surface;
}

// Whether animations are off, for the process or the widget's desktop.
bool animationsOff(const GtkWidget* widget) {
    if (!TimelineClock::shared().isMoving())
        return true;
    gboolean animations = TRUE;
    g_object_get(gtk_widget_get_settings(const_cast<GtkWidget*>(widget)), "gtk-enable-animations", &animations,
                 nullptr);
    return !animations;
}

void release(GObject*& object, gpointer data) {
    if (!object)
        return;
    g_signal_handlers_disconnect_by_data(object, data);
    g_object_unref(object);
    object = nullptr;
}

}  // namespace

TickingWidget::~TickingWidget() {
    unwatch();
    TimelineClock::shared().remove(this);
}

bool TickingWidget::isStill() const {
    // While mapped, the watched settings keep the answer current.
    return get_mapped() ? still_ : animationsOff(gobj());
}



bool TickingWidget::canBeSeenMoving() const {
    if (!get_mapped() || animationsOff(gobj()))
        return false;
    if (!toplevel_)
        return true;
    // A window manager minimises an X11 window by unmapping it (its surface
    // then reports the minimised state) or, keeping it mapped, by marking
    // it hidden; either way nobody sees it move.
    GdkSurface* surface = GDK_SURFACE(toplevel_);
    if (!gdk_surface_get_mapped(surface))
        return false;
    return !GDK_IS_TOPLEVEL(surface) ||
           !(gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

bool TickingWidget::isTransparent() const {
    for (const GtkWidget* w = gobj(); w; w = gtk_widget_get_parent(const_cast<GtkWidget*>(w)))
        if (gtk_widget_get_opacity(const_cast<GtkWidget*>(w)) <= 0)
            return true;
    return false;
}

void TickingWidget::on_map() {
    Gtk::Widget::on_map();
    watch();
    update();
}

void TickingWidget::on_unmap() {
    unwatch();
    // Only GTK's own unmap clears the mapped flag that update() reads.
    Gtk::Widget::on_unmap();
    update();
}

void TickingWidget::watch() {
    unwatch();
    settings_ = G_OBJECT(g_object_ref(gtk_widget_get_settings(gobj())));
    g_signal_connect(settings_, "notify::gtk-enable-animations", G_CALLBACK(&TickingWidget::onChange), this);
    if (GdkSurface* toplevel = toplevelOf(gobj())) {
        toplevel_ = G_OBJECT(g_object_ref(toplevel));
        g_signal_connect(toplevel_, "notify::mapped", G_CALLBACK(&TickingWidget::onChange), this);
        if (GDK_IS_TOPLEVEL(toplevel))
            g_signal_connect(toplevel_, "notify::state", G_CALLBACK(&TickingWidget::onChange), this);
    }
    moving_ = TimelineClock::shared().movingChanged().connect([this] { update(); });
}

void TickingWidget::unwatch() {
    release(settings_, this);
    release(toplevel_, this);
    moving_.disconnect();
}

void TickingWidget::onChange(GObject*, GParamSpec*, gpointer self) {
    static_cast<TickingWidget*>(self)->update();
}

void TickingWidget::update() {
    GdkFrameClock* frameClock = get_mapped() ? gtk_widget_get_frame_clock(gobj()) : nullptr;
    const bool tick = frameClock && canBeSeenMoving();
    if (tick && !ticking_) {
        TimelineClock::shared().add(this, frameClock, [this] {
            if (!isTransparent())
                queue_draw();
        });
        // The clock may have moved on while this widget was away.
        queue_draw();
    } else if (!tick && ticking_) {
        TimelineClock::shared().remove(this);
    }
    ticking_ = tick;
    const bool still = get_mapped() && animationsOff(gobj());
    if (still != still_) {
        still_ = still;
        queue_draw();
    }
}

}  // namespace orvo
