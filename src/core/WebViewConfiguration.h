#pragma once

#include <memory>
#include <string_view>

#include <webkit/webkit.h>

#include "core/DownloadStore.h"
#include "platform/GObjectRef.h"
#include "platform/Uuid.h"

namespace orvo {

// The configuration that every web view of one window is made on: its network
// session (website data), its user content manager (content rules) and its
// settings (user agent, full-screen elements, media), and the list its
// downloads go to. Copies share the same objects, as the tabs of a window do.
class WebViewConfiguration {
  public:
    WebViewConfiguration(WebKitNetworkSession* session,
                         WebKitUserContentManager* userContentManager,
                         WebKitSettings* settings,
                         WebKitSettings* settingsWithoutPictures);

    // A window's configuration: a private window gets a session of its own
    // whose data never reaches the disk, any other window the profile's
    // persistent session. Page elements may go full screen, pages may ask for
    // the camera and microphone, and the user agent keeps the engine's
    // platform part and ends with `applicationName`.
    static WebViewConfiguration make(bool isPrivate, const Uuid& profileID, std::string_view applicationName);

    WebKitNetworkSession* session() const { return session_.get(); }
    WebKitUserContentManager* userContentManager() const { return userContentManager_.get(); }
    WebKitSettings* settings() const { return settings_.get(); }
    // The same settings, except that the engine keeps no picture of the page
    // for each entry of its history (what the back and forward swipes show):
    // for a view whose page changes its address faster than anyone reads
    // it, where each picture is a drawing of the whole view.
    WebKitSettings* settingsWithoutPictures() const { return settingsWithoutPictures_.get(); }
    // The list of the downloads its pages start: the shared list for a
    // persistent session. A session whose data never reaches the disk (a
    // private window's) has a list of its own, which no other window shows
    // and which goes, its running downloads stopped, with the last copy of
    // the configuration.
    DownloadStore& downloads() const { return ownDownloads_ ? *ownDownloads_ : DownloadStore::shared(); }

  private:
    GRef<WebKitNetworkSession> session_;
    GRef<WebKitUserContentManager> userContentManager_;
    GRef<WebKitSettings> settings_;
    GRef<WebKitSettings> settingsWithoutPictures_;
    std::shared_ptr<DownloadStore> ownDownloads_;
};

}  // namespace orvo
