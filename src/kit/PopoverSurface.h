#pragma once

namespace orvo::PopoverSurface {

// From the first call on, every popover of the process gives up its surface
// as it closes, and makes a new one when it shows again.
//
// GTK keeps a hidden popover's surface, and the display still answers where
// the pointer is over it: a motion GTK makes up for that surface (asked for
// while the pointer was in the popover, delivered after it hid) carries the
// pointer's place over the spot where the popover was, in the popover's own
// coordinates. GTK then takes the pointer to be in the hidden popover, and
// once the popover goes, at those coordinates in the window: the next click
// reaches whatever lies there (the top bar's handle, which starts moving the
// window) until the pointer moves. A surface that is gone gets no events.
void releaseOnClose();

}  // namespace orvo::PopoverSurface
