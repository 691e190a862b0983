#pragma once

#include <string_view>

#include <webkit/webkit.h>

#include "platform/GObjectRef.h"
#include "platform/Uuid.h"

namespace orvo {

// The configuration that every web view of one window is made on: its network
// session (website data), its user content manager (content rules) and its
// settings (user agent, full-screen elements, media). Copies share the same
// three objects, as the tabs of a window do.
class WebViewConfiguration {
  public:
    WebViewConfiguration(WebKitNetworkSession* session,
                         WebKitUserContentManager* userContentManager,
                         WebKitSettings* settings);

    // A window's configuration: a private window gets a session of its own
    // whose data never reaches the disk, any other window the profile's
    // persistent session. Page elements may go full screen, pages may ask for
    // the camera and microphone, and the user agent keeps the engine's
    // platform part and ends with `applicationName`.
    static WebViewConfiguration make(bool isPrivate, const Uuid& profileID, std::string_view applicationName);

    WebKitNetworkSession* session() const { return session_.get(); }
    WebKitUserContentManager* userContentManager() const { return userContentManager_.get(); }
    WebKitSettings* settings() const { return settings_.get(); }

  private:
    GRef<WebKitNetworkSession> session_;
    GRef<WebKitUserContentManager> userContentManager_;
    GRef<WebKitSettings> settings_;
};

}  // namespace orvo
