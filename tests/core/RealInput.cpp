#include "RealInput.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

#include "platform/MainLoop.h"
#include "support/Limits.h"
#include "support/TestEnvironment.h"

namespace orvo::test {
namespace {

// The three calls of libXtst, looked up at run time: the test machine has
// the library but not necessarily its development files.
struct XTest {
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    using FakeButton = int (*)(Display*, unsigned int, Bool, unsigned long);
    using FakeKey = int (*)(Display*, unsigned int, Bool, unsigned long);
    FakeMotion motion = nullptr;
    FakeButton button = nullptr;
    FakeKey key = nullptr;

    static const XTest* get() {
        static const XTest api = [] {
            XTest found;
            if (void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL)) {
                found.motion = reinterpret_cast<FakeMotion>(dlsym(library, "XTestFakeMotionEvent"));
                found.button = reinterpret_cast<FakeButton>(dlsym(library, "XTestFakeButtonEvent"));
                found.key = reinterpret_cast<FakeKey>(dlsym(library, "XTestFakeKeyEvent"));
            }
            return found;
        }();
        return api.motion && api.button && api.key ? &api : nullptr;
    }
};

// Test processes may run side by side on one display: only one of them moves
// the pointer at a time, and each first lifts its window above the others.
// The lock is one per display, so processes on displays of their own never
// wait for each other. It is held once per process, however deeply it is
// taken.
int heldDepth = 0;
int heldFd = -1;
std::string heldPath;

// In the folder all the run's test processes share, which the run removes at
// its end.
std::string lockPath(GdkDisplay* display) {
    std::string name = display ? gdk_display_get_name(display) : "";
    std::replace(name.begin(), name.end(), '/', '_');
    return (sharedFolder() / ("orvo-test-real-input" + name + ".lock")).string();
}

// The holder removes the file before it lets go, so that none is left once
// the last process is done with a display; a process that got the lock on a
// file already removed takes it again on the file now under the name.
int takeLock(const std::string& path) {
    while (true) {
        const int fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        struct stat held {};
        struct stat named {};
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        close(fd);
    }
}

class InputLock {
  public:
    explicit InputLock(GdkDisplay* display) {
        if (heldDepth++ > 0)
            return;
        heldPath = lockPath(display);
        heldFd = takeLock(heldPath);
    }
    ~InputLock() {
        if (--heldDepth > 0 || heldFd < 0)
            return;
        unlink(heldPath.c_str());
        close(heldFd);
        heldFd = -1;
    }
    InputLock(const InputLock&) = delete;
    InputLock& operator=(const InputLock&) = delete;
};

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

// The window `window` names in its property `property`, or None.
Window windowProperty(GdkDisplay* gdkDisplay, Window window, Atom property) {
    Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = None;
    // The window may have gone since it was named.
    gdk_x11_display_error_trap_push(gdkDisplay);
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data && type == XA_WINDOW && format == 32 && count == 1)
        found = *reinterpret_cast<Window*>(data);
    if (data)
        XFree(data);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    return found;
}

// The window that holds `window`; None for the root window, or for a window
// that has gone.
Window parentOf(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    GdkDisplay* gdkDisplay = gdk_x11_lookup_xdisplay(display);
    gdk_x11_display_error_trap_push(gdkDisplay);
    const bool found = XQueryTree(display, window, &root, &parent, &children, &count);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    if (children)
        XFree(children);
    return !found || window == root ? None : parent;
}

// The window among the screen's own (the root window's children) that holds
// `window`: the frame a window manager put it in, or the window itself.
Window outermost(Display* display, Window window) {
    for (;;) {
        const Window parent = parentOf(display, window);
        if (parent == None || parent == DefaultRootWindow(display))
            return window;
        window = parent;
    }
}

// The screen's own window that shows at (x, y), above the others there.
Window topAt(Display* display, int x, int y) {
    int ignoredX = 0, ignoredY = 0;
    Window top = 0;
    XTranslateCoordinates(display, DefaultRootWindow(display), DefaultRootWindow(display), x, y, &ignoredX,
                          &ignoredY, &top);
    return top;
}

// Asks the window manager for something about `window`, as a pager or
// taskbar does on the user's behalf (source 2), which it grants without the
// checks it makes of an application asking for itself.
void askWindowManager(Display* display, Window window, const char* request, long detail0, long detail1) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, request);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = detail0;
    event.xclient.data.l[2] = detail1;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

// Presses or lets go of a pointer button and waits until the server has
// taken it in. A window manager holds back the presses on the windows it
// manages until it has acted on them (openbox focuses and raises the window
// first), while keys and motion of ours go on meanwhile: a key typed right
// after a click could reach the application before the click, and a
// modifier let go before the press would not hold for it. The server shows
// the button as pressed only once it has let the press through.
bool pressButton(const XTest& xtest, Display* display, unsigned int button, bool down) {
    xtest.button(display, button, down ? True : False, 0);
    XSync(display, False);
    const unsigned int mask = button >= 1 && button <= 5 ? Button1Mask << (button - 1) : 0;
    if (!mask)
        return true;
    const auto taken = [&] {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int state = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &state);
        return ((state & mask) != 0) == down;
    };
    return taken() || runMainLoopUntil(taken, patience);
}

// Lifts the window above the others at (x, y) and waits until it is there.
// Without a window manager the window is lifted itself; a window manager
// keeps the order of the windows it manages and moves their frames, so it
// is asked to. (The small windows of menus and popovers are the
// application's own to lift either way.)
bool raiseToTop(Display* display, Window window, int x, int y) {
    const Window outer = outermost(display, window);
    const auto raise = [&] {
        if (outer == window)
            XRaiseWindow(display, window);
        else
            askWindowManager(display, window, "_NET_RESTACK_WINDOW", None, Above);
        XSync(display, False);
    };
    raise();
    Window top = topAt(display, x, y);
    if (top == outer)
        return true;
    // The window manager answers in its own time, and on a shared display a
    // window of another test process may come over it meanwhile: asked
    // again only then.
    return runMainLoopUntil(
        [&] {
            const Window now = topAt(display, x, y);
            if (now != top && now != outer)
                raise();
            top = now;
            return now == outer;
        },
        patience);
}

// Whether the keyboard's focus is on `window` or inside it.
bool focusWithin(Display* display, Window window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    for (Window at = focus; at != None && at != PointerRoot; at = parentOf(display, at))
        if (at == window)
            return true;
    return false;
}

// Under a window manager, gives the keyboard to the toplevel window of
// `surface` (a popover's keys go through its toplevel) and waits until it
// has it: the manager is asked to activate the window, as a user's click on
// it in a taskbar would, unless it has the keyboard already.
bool activate(GdkDisplay* gdkDisplay, GdkSurface* surface) {
    Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
    while (GDK_IS_POPUP(surface) && gdk_popup_get_parent(GDK_POPUP(surface)))
        surface = gdk_popup_get_parent(GDK_POPUP(surface));
    const Window window = gdk_x11_surface_get_xid(surface);
    if (focusWithin(display, window))
        return true;
    askWindowManager(display, window, "_NET_ACTIVE_WINDOW", CurrentTime, None);
    XSync(display, False);
    return runMainLoopUntil([&] { return focusWithin(display, window); }, patience);
}

// The X display, the widget's toplevel window and the root coordinates of
// the widget's middle; false when there is no X display with the extension.
struct Target {
    GdkDisplay* gdkDisplay = nullptr;
    Display* display = nullptr;
    Window window = 0;
    int x = 0;
    int y = 0;
};

bool locate(Gtk::Widget& widget, Target& target) {
    GdkDisplay* gdkDisplay = gtk_widget_get_display(widget.gobj());
    if (!XTest::get() || !GDK_IS_X11_DISPLAY(gdkDisplay))
        return false;
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    if (!native)
        return false;
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(widget.get_width()) / 2,
                                                  static_cast<float>(widget.get_height()) / 2);
    graphene_point_t inNative;
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native), &centre, &inNative))
        return false;
    double shadowX = 0, shadowY = 0;
    gtk_native_get_surface_transform(native, &shadowX, &shadowY);

    target.gdkDisplay = gdkDisplay;
    target.display = gdk_x11_display_get_xdisplay(gdkDisplay);
    target.window = gdk_x11_surface_get_xid(gtk_native_get_surface(native));
    Window child = 0;
    XTranslateCoordinates(target.display, target.window, DefaultRootWindow(target.display),
                          static_cast<int>(inNative.x + shadowX), static_cast<int>(inNative.y + shadowY),
                          &target.x, &target.y, &child);
    return true;
}

// Presses and releases `button` `count` times in the middle of a widget
// offset by (dx, dy), holding Control when asked; quick enough to count as
// one multiple click.
bool press(Gtk::Widget& widget, bool control, unsigned int button, int count, int dx = 0, int dy = 0) {
    Target target;
    if (!locate(widget, target))
        return false;
    target.x += dx;
    target.y += dy;
    const XTest* xtest = XTest::get();
    Display* display = target.display;
    InputLock lock(target.gdkDisplay);
    if (!raiseToTop(display, target.window, target.x, target.y))
        return false;
    const unsigned int controlKey = XKeysymToKeycode(display, XK_Control_L);
    xtest->motion(display, -1, target.x, target.y, 0);
    if (control)
        xtest->key(display, controlKey, True, 0);
    bool taken = true;
    for (int i = 0; i < count && taken; ++i)
        taken = pressButton(*xtest, display, button, true) && pressButton(*xtest, display, button, false);
    if (control)
        xtest->key(display, controlKey, False, 0);
    XSync(display, False);
    return taken;
}

}  // namespace

bool realClicks(Gtk::Widget& widget, unsigned int button, int count) {
    return press(widget, false, button, count);
}

bool realClicksAt(Gtk::Widget& widget, unsigned int button, int count, int dx, int dy) {
    return press(widget, false, button, count, dx, dy);
}

bool realClick(Gtk::Widget& widget, bool control) {
    return press(widget, control, 1, 1);
}

bool realDrag(Gtk::Widget& widget, int dx, int dy) {
    Target target;
    if (!locate(widget, target))
        return false;
    const XTest* xtest = XTest::get();
    Display* display = target.display;
    InputLock lock(target.gdkDisplay);
    if (!raiseToTop(display, target.window, target.x, target.y))
        return false;
    xtest->motion(display, -1, target.x, target.y, 0);
    if (!pressButton(*xtest, display, 1, true))
        return false;
    // In steps, as a hand moves, so the drag passes through its threshold.
    constexpr int steps = 8;
    for (int step = 1; step <= steps; ++step) {
        xtest->motion(display, -1, target.x + dx * step / steps, target.y + dy * step / steps, 0);
        XSync(display, False);
        g_usleep(5000);
    }
    return pressButton(*xtest, display, 1, false);
}

bool realPointerOver(Gtk::Widget& widget, int dx, int dy) {
    Target target;
    if (!locate(widget, target))
        return false;
    const XTest* xtest = XTest::get();
    InputLock lock(target.gdkDisplay);
    if (!raiseToTop(target.display, target.window, target.x, target.y))
        return false;
    xtest->motion(target.display, -1, target.x + dx, target.y + dy, 0);
    XSync(target.display, False);
    return true;
}

bool realClickAt(Gtk::Widget& widget, int dx, int dy) {
    Target target;
    if (!locate(widget, target))
        return false;
    const XTest* xtest = XTest::get();
    InputLock lock(target.gdkDisplay);
    if (!raiseToTop(target.display, target.window, target.x + dx, target.y + dy))
        return false;
    xtest->motion(target.display, -1, target.x + dx, target.y + dy, 0);
    return pressButton(*xtest, target.display, 1, true) && pressButton(*xtest, target.display, 1, false);
}

bool realPointerMove(Gtk::Widget& widget) {
    return realPointerOver(widget, 0, 0);
}

bool realClickInPlace(Gtk::Widget& widget) {
    Target target;
    if (!locate(widget, target))
        return false;
    const XTest* xtest = XTest::get();
    InputLock lock(target.gdkDisplay);
    Window root = 0, child = 0;
    int x = 0, y = 0, inWindowX = 0, inWindowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(target.display, DefaultRootWindow(target.display), &root, &child, &x, &y, &inWindowX,
                       &inWindowY, &mask))
        return false;
    if (!raiseToTop(target.display, target.window, x, y))
        return false;
    return pressButton(*xtest, target.display, 1, true) && pressButton(*xtest, target.display, 1, false);
}

bool realKey(Gtk::Widget& widget, unsigned int keysym, bool control) {
    if (control)
        return realKey(widget, keysym, {XK_Control_L});
    return realKey(widget, keysym, std::initializer_list<unsigned int>{});
}

bool realKey(Gtk::Widget& widget, unsigned int keysym, std::initializer_list<unsigned int> modifiers) {
    const XTest* xtest = XTest::get();
    GdkDisplay* gdkDisplay = gtk_widget_get_display(widget.gobj());
    if (!xtest || !GDK_IS_X11_DISPLAY(gdkDisplay))
        return false;
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    if (!native)
        return false;
    Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
    GdkSurface* surface = gtk_native_get_surface(native);
    const Window window = gdk_x11_surface_get_xid(surface);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 10, 10, &x, &y, &child);
    InputLock lock(gdkDisplay);
    if (windowManagerRuns(gdkDisplay)) {
        if (!activate(gdkDisplay, surface))
            return false;
    } else {
        if (!raiseToTop(display, window, x, y))
            return false;
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    const unsigned int key = XKeysymToKeycode(display, keysym);
    for (unsigned int modifier : modifiers)
        xtest->key(display, XKeysymToKeycode(display, modifier), True, 0);
    xtest->key(display, key, True, 0);
    xtest->key(display, key, False, 0);
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
        xtest->key(display, XKeysymToKeycode(display, *it), False, 0);
    XSync(display, False);
    return true;
}

bool windowManagerRuns(GdkDisplay* display) {
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return false;
    Display* xDisplay = gdk_x11_display_get_xdisplay(display);
    const Atom check = atom(xDisplay, "_NET_SUPPORTING_WM_CHECK");
    const Window mark = windowProperty(display, DefaultRootWindow(xDisplay), check);
    // A mark left by one that has ended names a window that has gone, or
    // one that does not name itself.
    return mark != None && windowProperty(display, mark, check) == mark;
}

struct InputHold::Lock {
    InputLock lock{gdk_display_get_default()};
};

InputHold::InputHold() : lock_(std::make_unique<Lock>()) {}
InputHold::~InputHold() = default;

}  // namespace orvo::test
