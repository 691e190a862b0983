#include "platform/Compositing.h"

#include <string>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <gdk/x11/gdkx.h>
#endif

namespace orvo {

namespace {

constexpr const char* key = "orvo-compositing";

}  // namespace

Compositing& Compositing::of(GdkDisplay* display) {
    if (auto* known = static_cast<Compositing*>(g_object_get_data(G_OBJECT(display), key)))
        return *known;
    auto* made = new Compositing(display);
    // The display drops its signal handlers before its data, so no handler
    // reaches the watch once it is gone.
    g_object_set_data_full(G_OBJECT(display), key, made,
                           [](gpointer watch) { delete static_cast<Compositing*>(watch); });
    return *made;
}

Compositing::Compositing(GdkDisplay* display) : display_(display) {
    composited_ = gdk_display_is_composited(display);
    g_signal_connect(display, "notify::composited", G_CALLBACK(&Compositing::onComposited), this);
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display))
        watchSelection();
#endif
}

void Compositing::update(bool composited) {
    if (composited == composited_)
        return;
    composited_ = composited;
    changed_.emit();
}

void Compositing::onComposited(GdkDisplay* display, GParamSpec*, gpointer self) {
    static_cast<Compositing*>(self)->update(gdk_display_is_composited(display));
}

void Compositing::watchSelection() {
#ifdef GDK_WINDOWING_X11
    Display* x = gdk_x11_display_get_xdisplay(display_);
    int errorBase = 0;
    if (!XFixesQueryExtension(x, &fixesEventBase_, &errorBase))
        return;
    // The screen GDK itself reads the selection of.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(x));
    selection_ = XInternAtom(x, name.c_str(), False);
    XFixesSelectSelectionInput(x, DefaultRootWindow(x), selection_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    // Read after asking to hear of changes, so that none falls between.
    composited_ = XGetSelectionOwner(x, selection_) != None;
    g_signal_connect(display_, "xevent", G_CALLBACK(&Compositing::onXEvent), this);
#endif
}

int Compositing::onXEvent(GdkDisplay* display, const void* event, gpointer self) {
#ifdef GDK_WINDOWING_X11
    auto& watch = *static_cast<Compositing*>(self);
    const auto* xevent = static_cast<const XEvent*>(event);
    if (xevent->type != watch.fixesEventBase_ + XFixesSelectionNotify)
        return FALSE;
    const auto* notify = reinterpret_cast<const XFixesSelectionNotifyEvent*>(xevent);
    if (notify->selection != watch.selection_)
        return FALSE;
    // The owner is asked again rather than read from the event: when the
    // owner's window or client goes, the event still names the old owner.
    Display* x = gdk_x11_display_get_xdisplay(display);
    watch.update(XGetSelectionOwner(x, watch.selection_) != None);
#else
    (void)display;
    (void)event;
    (void)self;
#endif
    // GDK goes on to handle the event as its own.
    return FALSE;
}

}  // namespace orvo
