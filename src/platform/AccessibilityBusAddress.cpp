/*
 * Finds the address of the accessibility bus and swaps it for a dead end when the folder of its
 * socket is gone. The lookup stops at the first source that gives a non-empty address, asking the
 * session bus last. The replacement goes into the variable that the lookup reads first, so a
 * second run finds the replacement and, while its folder stands, changes nothing.
 */
#include "platform/AccessibilityBusAddress.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "platform/Paths.h"

namespace orvo::AccessibilityBusAddress {
namespace {

std::string fromSessionBus() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return {};
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply)
        return {};
    const gchar* address = nullptr;
    // The & in the format borrows the string from reply, so it is copied into result before reply
    // is released.
    g_variant_get(reply, "(&s)", &address);
    std::string result = address ? address : "";
    g_variant_unref(reply);
    return result;
}

// A folder of ours that no other account can write in: a socket there can
// only be ours.
std::optional<std::filesystem::path> ownFolder() {
    for (const auto& folder : {std::filesystem::path(g_get_user_runtime_dir()) / "orvo", Paths::cacheDir()}) {
        // An existing folder gives 0 too, so the cache folder is tried only when the runtime one
        // can't be made.
        if (g_mkdir_with_parents(folder.c_str(), 0700) == 0)
            return folder;
    }
    return std::nullopt;
}

}  // namespace

std::string find() {
    if (const char* variable = std::getenv("AT_SPI_BUS_ADDRESS"); variable && *variable)
        return variable;
    if (GdkDisplay* display = gdk_display_get_default()) {
        const auto* connected =
            static_cast<const char*>(g_object_get_data(G_OBJECT(display), "-gtk-atspi-bus-address"));
        if (connected && *connected)
            return connected;
    }
    return fromSessionBus();
}

bool inGoneFolder(const std::string& address) {
    // The engine takes the first "path=" of a Unix address up to the next
    // comma, unescaped, and binds the folder above it.
    if (address.rfind("unix:", 0) != 0)
        return false;
    const auto start = address.find("path=");
    if (start == std::string::npos)
        return false;
    const auto from = start + 5;
    const auto end = address.find(',', from);
    // "unix:path=/run/a/bus,guid=1" gives "/run/a/bus" here and "/run/a" as its folder; without a
    // comma the count is npos, which takes the rest.
    const std::filesystem::path socket = address.substr(from, end == std::string::npos ? end : end - from);
    const auto folder = socket.parent_path();
    std::error_code error;
    return !folder.empty() && !std::filesystem::exists(folder, error);
}

std::optional<std::string> avoidGoneBus() {
    const std::string address = find();
    if (!inGoneFolder(address))
        return std::nullopt;
    const auto folder = ownFolder();
    if (!folder)
        return std::nullopt;
    const std::string none = "unix:path=" + (*folder / "no-accessibility-bus").string();
    // The 1 overwrites a value already set, which may be the very address found gone.
    setenv("AT_SPI_BUS_ADDRESS", none.c_str(), 1);
    std::fprintf(stderr, "orvo: the accessibility bus at %s is gone; pages open without one.\n",
                 address.c_str());
    return none;
}

}  // namespace orvo::AccessibilityBusAddress
