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

}  // namespace

WebViewConfiguration::WebViewConfiguration(WebKitNetworkSession* session,
                                           WebKitUserContentManager* userContentManager,
                                           WebKitSettings* settings)
    : session_(WEBKIT_NETWORK_SESSION(g_object_ref(session))),
      userContentManager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(userContentManager))),
      settings_(WEBKIT_SETTINGS(g_object_ref(settings))) {}

WebViewConfiguration::~WebViewConfiguration() {
    g_object_unref(settings_);
    g_object_unref(userContentManager_);
    g_object_unref(session_);
}

WebViewConfiguration::WebViewConfiguration(const WebViewConfiguration& other)
    : WebViewConfiguration(other.session_, other.userContentManager_, other.settings_) {}

WebViewConfiguration& WebViewConfiguration::operator=(const WebViewConfiguration& other) {
    if (this != &other) {
        WebViewConfiguration copy(other);
        std::swap(session_, copy.session_);
        std::swap(userContentManager_, copy.userContentManager_);
        std::swap(settings_, copy.settings_);
    }
    return *this;
}

WebViewConfiguration WebViewConfiguration::make(bool isPrivate,
                                                const Uuid& profileID,
                                                std::string_view applicationName) {
    WebKitNetworkSession* session =
        isPrivate ? WebsiteDataStores::makeEphemeral()
                  : WEBKIT_NETWORK_SESSION(g_object_ref(WebsiteDataStores::forProfile(profileID)));
    WebKitUserContentManager* userContent = webkit_user_content_manager_new();
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_fullscreen(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, TRUE);
    // Script-opened windows reach the tab, which turns them into background
    // tabs under its own rate limit instead of the engine dropping them all.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    webkit_settings_set_user_agent(settings, userAgent(settings, applicationName).c_str());

    WebViewConfiguration configuration(session, userContent, settings);
    g_object_unref(settings);
    g_object_unref(userContent);
    g_object_unref(session);
    return configuration;
}

}  // namespace orvo
