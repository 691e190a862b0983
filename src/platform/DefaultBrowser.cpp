/*
 * Sets and checks the handler of web links through GIO, one scheme at a time, keeping no state
 * between calls.
 */
#include "platform/DefaultBrowser.h"

#include <string>

#include <gio/gdesktopappinfo.h>

#include "platform/GObjectRef.h"

namespace orvo::DefaultBrowser {

bool makeDefault(std::string_view desktopFile) {
    const std::string id(desktopFile);
    const auto info = GRef<GDesktopAppInfo>::adopt(g_desktop_app_info_new(id.c_str()));
    // Null when no usable desktop file has this id; no association is touched then.
    if (!info)
        return false;
    // One failure doesn't stop the loop: if http fails and https succeeds, https stays set and the
    // result is false.
    bool all = true;
    for (const char* type : {"x-scheme-handler/http", "x-scheme-handler/https"}) {
        GError* error = nullptr;
        if (!g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), type, &error)) {
            g_clear_error(&error);
            all = false;
        }
    }
    return all;
}

bool isDefault(std::string_view desktopFile) {
    const std::string id(desktopFile);
    for (const char* type : {"x-scheme-handler/http", "x-scheme-handler/https"}) {
        GAppInfo* handler = g_app_info_get_default_for_type(type, FALSE);
        // The id belongs to the handler, so it is compared before the reference is dropped.
        const bool ours = handler && g_app_info_get_id(handler) && id == g_app_info_get_id(handler);
        if (handler)
            g_object_unref(handler);
        if (!ours)
            return false;
    }
    return true;
}

}  // namespace orvo::DefaultBrowser
