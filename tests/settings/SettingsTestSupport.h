#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <adwaita.h>
#include <gtkmm.h>

#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"

namespace orvo::test {

// The first widget in the tree below `root` (itself included, depth first)
// for which `match` holds, popovers included; none when there is none.
inline Gtk::Widget* findWidget(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match) {
    if (match(root))
        return &root;
    for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (Gtk::Widget* found = findWidget(*child, match))
            return found;
    return nullptr;
}

// A mapped label showing exactly `text`.
inline Gtk::Label* findLabel(Gtk::Widget& root, const std::string& text) {
    return dynamic_cast<Gtk::Label*>(findWidget(root, [&](Gtk::Widget& widget) {
        auto* label = dynamic_cast<Gtk::Label*>(&widget);
        return label && label->get_mapped() && label->get_text().raw() == text;
    }));
}

// Sets up libadwaita as the application does before its first window. Its
// style sheet spaces the form, so a form shown without the application looks
// as the user sees it, whether or not an earlier case of the test program
// already started an application (which sets it up for the whole process).
inline void startLibadwaita() {
    adw_init();
}

// Scrolls the nearest scrolled window around `widget` so that the widget
// shows, and lets the window draw it there.
inline void scrollIntoView(Gtk::Widget& widget) {
    using namespace std::chrono_literals;
    Gtk::Widget* up = widget.get_parent();
    while (up && !dynamic_cast<Gtk::ScrolledWindow*>(up))
        up = up->get_parent();
    auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(up);
    if (!scrolled || !scrolled->get_child())
        return;
    // Where the widget is now within the scrolled window's visible part:
    // the child a scrolled window scrolls may be a viewport, whose own
    // coordinates already have the scrolling in them.
    double x = 0, y = 0;
    if (!widget.translate_coordinates(*scrolled, 0, 0, x, y))
        return;
    const double visible = scrolled->get_height();
    if (y >= 0 && y + widget.get_height() <= visible)
        return;
    auto adjustment = scrolled->get_vadjustment();
    adjustment->set_value(adjustment->get_value() + y - (visible - widget.get_height()) / 2);
    waitForFrames(widget);
}

// Waits until the window is on screen with the keyboard, laid out and drawn
// where the desktop put it, so that real input meets what the test sees.
inline bool waitUntilShown(Gtk::Window& window) {
    using namespace std::chrono_literals;
    if (!runMainLoopUntil([&] { return window.get_mapped() && window.is_active() && window.get_width() > 0; },
                          test::patience))
        return false;
    return waitForFrames(window);
}

}  // namespace orvo::test
