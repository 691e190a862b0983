/*
 * Asks the desktop's file manager over the session bus to highlight a file, and falls back to
 * launching the folder's URI when there is no bus or the call fails. Control runs from showItem
 * through onBus to onShown, as GLib callbacks on the main loop. One heap-allocated request carries
 * both URIs to onBus, which frees it and hands the folder URI on to onShown in a string of its
 * own.
 */
#include "platform/FileManager.h"

#include <string>

#include <gio/gio.h>

#include "platform/GObjectRef.h"

namespace orvo::FileManager {
namespace {

std::string uriOf(const std::filesystem::path& path) {
    // Null for a path that is not absolute; callers see that as an empty string.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

void openFolder(const std::string& folderUri) {
    if (!folderUri.empty())
        g_app_info_launch_default_for_uri_async(folderUri.c_str(), nullptr, nullptr, nullptr, nullptr);
}

void onShown(GObject* source, GAsyncResult* result, gpointer data) {
    auto* folderUri = static_cast<std::string*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply)
        g_variant_unref(reply);
    else
        openFolder(*folderUri);
    g_clear_error(&error);
    delete folderUri;
}

struct Request {
    std::string fileUri;
    std::string folderUri;
};

void onBus(GObject*, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<Request*>(data);
    const auto bus = GRef<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
    if (!bus) {
        openFolder(request->folderUri);
        delete request;
        return;
    }
    const gchar* uris[] = {request->fileUri.c_str(), nullptr};
    // Building the variant copies the URI strings, so the request can be deleted while the call is
    // pending. The reply has five seconds to arrive; a timeout counts as failure and opens the
    // folder.
    g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &onShown,
                           new std::string(std::move(request->folderUri)));
    delete request;
}

}  // namespace

void showItem(const std::filesystem::path& file) {
    auto* request = new Request{uriOf(file), uriOf(file.parent_path())};
    if (request->fileUri.empty()) {
        delete request;
        return;
    }
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, &onBus, request);
}

}  // namespace orvo::FileManager
