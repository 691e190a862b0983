#pragma once

#include <string>

namespace orvo {

class OrvoWebView;

// The question put to the user when a page asks for the camera or the
// microphone and its site has no stored choice: a small dialog over the
// page's window that names the site and offers Allow and Block for this
// request only.
class MediaPermissionPrompt {
  public:
    // Makes every tab ask through this dialog.
    static void install();

    // "Use your camera?", "Use your microphone?" or "Use your camera and microphone?".
    static std::string heading(bool camera, bool microphone);
    // "“host” wants to use your camera." and so on.
    static std::string body(const std::string& host, bool camera, bool microphone);
};

}  // namespace orvo
