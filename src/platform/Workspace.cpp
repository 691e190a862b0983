#include "platform/Workspace.h"

#include <gio/gio.h>

namespace orvo::Workspace {

bool canOpenExternally(const Url& url) {
    return (url.scheme() == "http" || url.scheme() == "https") && url.percentEncodedHost() &&
           !url.percentEncodedHost()->empty();
}

bool openExternally(const Url& url) {
    if (!canOpenExternally(url))
        return false;
    GError* error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(url.absoluteString().c_str(), nullptr, &error);
    // There is nobody to tell: the menu item has no way to show a failure.
    g_clear_error(&error);
    return launched;
}

}  // namespace orvo::Workspace
