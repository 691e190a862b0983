#include "core/WebViewConfiguration.h"

#include <string>

#include "core/WebsiteDataStores.h"

namespace orvo {
namespace {

// The engine's own user agent ends with a "Version/x Safari/y" pair of its
// own; the application name takes its place so the string ends with ours.
std::string userAgent(WebKitSettings* settings, std::string_view applicationName) {
    std::string agent = webkit_settings_get_user_agent(settings);
    if (const auto cut = agent.rfind(" Version/"); cut != std::string::npos)
        agent.erase(cut);
    if (!applicationName.empty())
        agent.append(" ").append(applicationName);
    return agent;
}

// Page elements may go full screen, pages may ask for the camera and
// microphone and open windows (which the tab turns into background tabs),
// and the views take the back and forward swipes, for which the engine keeps
// a picture of the page at each entry of its history unless `pictures` is
// false.
GRef<WebKitSettings> makeSettings(std::string_view applicationName, bool pictures) {
    auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_fullscreen(settings.get(), TRUE);
    webkit_settings_set_enable_media_stream(settings.get(), TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), pictures);
    // Script-opened windows reach the tab, which turns them into background
    // tabs under its own rate limit instead of the engine dropping them all.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
    webkit_settings_set_user_agent(settings.get(), userAgent(settings.get(), applicationName).c_str());
    return settings;
}

}  // namespace

WebViewConfiguration::WebViewConfiguration(WebKitNetworkSession* session,
                                           WebKitUserContentManager* userContentManager,
                                           WebKitSettings* settings,
                                           WebKitSettings* settingsWithoutPictures)
    : session_(GRef<WebKitNetworkSession>::ref(session)),
      userContentManager_(GRef<WebKitUserContentManager>::ref(userContentManager)),
      settings_(GRef<WebKitSettings>::ref(settings)),
      settingsWithoutPictures_(GRef<WebKitSettings>::ref(settingsWithoutPictures)) {
    if (webkit_network_session_is_ephemeral(session))
        ownDownloads_ = std::shared_ptr<DownloadStore>(new DownloadStore(), [](DownloadStore* downloads) {
            // Nothing could show or stop them once the window has gone.
            downloads->cancelRunning();
            delete downloads;
        });
}

WebViewConfiguration WebViewConfiguration::make(bool isPrivate,
                                                const Uuid& profileID,
                                                std::string_view applicationName) {
    const auto session = isPrivate
                             ? GRef<WebKitNetworkSession>::adopt(WebsiteDataStores::makeEphemeral())
                             : GRef<WebKitNetworkSession>::ref(WebsiteDataStores::forProfile(profileID));
    const auto userContent = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    const auto settings = makeSettings(applicationName, true);
    const auto withoutPictures = makeSettings(applicationName, false);
    return WebViewConfiguration(session.get(), userContent.get(), settings.get(), withoutPictures.get());
}

}  // namespace orvo
