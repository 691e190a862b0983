#pragma once

namespace orvo {

// The system beep, on the default display; nothing without a display.
void beep();

}  // namespace orvo
