#pragma once

#include <memory>
#include <type_traits>

#include <gtkmm/popover.h>

namespace orvo {

// How a popover that showed leaves its window: taken off the widget it hangs
// from and destroyed in one step, with whatever it holds (so its content is
// owned by the popover, never kept elsewhere), never kept alive off the
// window.
//
// GTK remembers, for each window, the widget the pointer is in, and a
// pointer event that reaches a popover's surface after the popover hid (the
// pointer moved before the hiding reached the display, which a busy machine
// makes likely) puts that widget back inside the popover. Whenever the window
// lays itself out, GTK asks that widget's surface for a fresh motion event.
// Off its widget a popover has no surface any more, and a window that still
// places the pointer in it would have GTK reach for a surface that is gone
// (and crash). A widget that is destroyed makes GTK pick again from the
// window, so nothing of the popover may outlive its leaving.
template <class Popover>
void dropPopover(std::unique_ptr<Popover>& popover) {
    static_assert(std::is_base_of_v<Gtk::Popover, Popover>);
    if (!popover)
        return;
    if (popover->get_parent())
        popover->unparent();
    popover.reset();
}

}  // namespace orvo
