/*
 * Rings the default display's bell through GDK, if one is open.
 */
#include "platform/Beep.h"

#include <gdk/gdk.h>

namespace orvo {

void beep() {
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_beep(display);
}

}  // namespace orvo
