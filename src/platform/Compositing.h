#pragma once

#include <gdk/gdk.h>
#include <sigc++/sigc++.h>

namespace orvo {

// Whether a compositing manager blends the display's surfaces with what lies
// beneath them. Without one, every pixel a surface leaves clear (a popover's
// shadow, its rounded corners) shows black instead of the window below.
//
// GDK reads this once, when it opens the display: on X11 it takes note of
// the owner of the `_NET_WM_CM_S<screen>` selection then, and GTK 4.8 never
// changes its `composited` property afterwards, although GDK hears of every
// new owner. A compositing manager starting or stopping later (Xfce's
// compositing switch, picom started by hand) is read here from the same
// selection: the owner is watched through the X server's fixes extension on
// GDK's own connection. Elsewhere GDK's own property is followed.
class Compositing {
  public:
    // The watch of a display, made on first use and kept with the display.
    static Compositing& of(GdkDisplay* display);

    Compositing(const Compositing&) = delete;
    Compositing& operator=(const Compositing&) = delete;

    bool composited() const { return composited_; }
    // Emitted after the value changed.
    sigc::signal<void()>& signalChanged() { return changed_; }

  private:
    explicit Compositing(GdkDisplay* display);
    ~Compositing() = default;

    void update(bool composited);
    void watchSelection();
    static void onComposited(GdkDisplay* display, GParamSpec*, gpointer self);
    static int onXEvent(GdkDisplay* display, const void* event, gpointer self);

    GdkDisplay* display_;
    bool composited_ = false;
    int fixesEventBase_ = -1;
    unsigned long selection_ = 0;
    sigc::signal<void()> changed_;
};

}  // namespace orvo
