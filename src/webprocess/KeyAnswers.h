#pragma once

#include <webkit/webkit-web-process-extension.h>

namespace orvo {

// Tells the UI process, for every key typed with Control or Alt that a page
// of this process is given, how the page answered it (see KeyAnswers.cpp).
void watchKeyAnswers(WebKitWebProcessExtension* extension, WebKitScriptWorld* world);

}  // namespace orvo
