#pragma once

// How the benchmarks that watch a started browser from outside reach the X
// server: a connection that hears of every new top-level window and can ask
// for its damage reports, and the fake input of the test extension. Kept out
// of BenchRun.h so Xlib's macros go only where they are wanted.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <dlfcn.h>

namespace orvo::bench {

// The two calls of libXtst used here, looked up at run time as the tests
// do: the machine has the library but not necessarily its headers.
struct FakeInput {
    using Key = int (*)(Display*, unsigned int, Bool, unsigned long);
    using Motion = int (*)(Display*, int, int, int, unsigned long);
    Key key = nullptr;
    Motion motion = nullptr;

    bool usable() const { return key && motion; }

    static const FakeInput& get() {
        static const FakeInput api = [] {
            FakeInput found;
            if (void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL)) {
                found.key = reinterpret_cast<Key>(dlsym(library, "XTestFakeKeyEvent"));
                found.motion = reinterpret_cast<Motion>(dlsym(library, "XTestFakeMotionEvent"));
            }
            return found;
        }();
        return api;
    }
};

// A connection to the display `name` (nullptr: $DISPLAY) told of every
// window made on the root, with the damage extension's event base at hand.
// `display_` is null when the display or its damage extension is missing.
class DamageWatch {
  public:
    explicit DamageWatch(const char* name) {
        display_ = XOpenDisplay(name);
        if (!display_)
            return;
        // Windows come and go under the watch; a window may be gone, or take
        // no drawing, by the time it is watched: such errors are expected.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        int errorBase = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &errorBase)) {
            closeDisplay();
            return;
        }
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~DamageWatch() { closeDisplay(); }
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

  protected:
    void closeDisplay() {
        if (display_)
            XCloseDisplay(display_);
        display_ = nullptr;
    }

    Display* display_ = nullptr;
    int damageEvent_ = 0;
};

}  // namespace orvo::bench
