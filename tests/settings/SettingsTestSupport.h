#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <gtkmm.h>

#include "platform/MainLoop.h"
#include "support/Frames.h"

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
    double x = 0, y = 0;
    widget.translate_coordinates(*scrolled->get_child(), 0, 0, x, y);
    auto adjustment = scrolled->get_vadjustment();
    const double visible = adjustment->get_page_size();
    if (y >= adjustment->get_value() && y + widget.get_height() <= adjustment->get_value() + visible)
        return;
    adjustment->set_value(y - (visible - widget.get_height()) / 2);
    waitForFrames(widget);
}

// Waits until the window is on screen with the keyboard, laid out and drawn
// where the desktop put it, so that real input meets what the test sees.
inline bool waitUntilShown(Gtk::Window& window) {
    using namespace std::chrono_literals;
    if (!runMainLoopUntil([&] { return window.get_mapped() && window.is_active() && window.get_width() > 0; },
                          20s))
        return false;
    return waitForFrames(window);
}

}  // namespace orvo::test
