#pragma once

#include "platform/Url.h"

// Handing a page over to another application of the desktop.
namespace orvo::Workspace {

// Whether `url` may be handed over: web pages (http and https) only, so a
// page can never make another program open a file, run a command handler or
// follow any other scheme through us.
bool canOpenExternally(const Url& url);

// Asks the desktop to open a web page in the user's default application for
// its scheme. Returns whether the page was handed over; anything but a web
// page is refused.
bool openExternally(const Url& url);

}  // namespace orvo::Workspace
