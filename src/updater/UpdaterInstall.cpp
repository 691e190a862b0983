// Installing a staged update: at a restart the user asked for, or at quit.

#include <gio/gio.h>

#include "platform/Defaults.h"
#include "updater/Updater.h"

namespace orvo {

void Updater::installAndRestart() {
    if (!staged_ || state_.kind != State::Kind::ready)
        return;
    const std::string version = state_.text;
    const std::filesystem::path staged = *std::exchange(staged_, std::nullopt);
    const std::filesystem::path folder = stagingFolder_.value_or(staged.parent_path());
    stagingFolder_.reset();
    struct Swapped {
        std::optional<std::string> error;
    };
    const Installation installation = installation_;
    job_ = BackgroundJob::run<Swapped>(
        [installation, staged, folder](const Cancellable&) {
            auto error = installation.swapIn(staged, folder);
            // Whatever happened, the staging folder goes: it now holds either
            // the previous copy or the rejected new one.
            Installation::remove(folder);
            return Swapped{std::move(error)};
        },
        [this, version](Swapped swapped) {
            if (swapped.error) {
                setState(State::failed("Orvo couldn't restart to update. " + *swapped.error));
                return;
            }
            // Only a copy that is really in place gets its what's-new page.
            Defaults::standard().setString(whatsNewKey, version);
            relaunch_ = installation_.binary();
            if (config_.quit)
                config_.quit();
        });
}

void Updater::installOnQuitIfReady() {
    if (automatic() != true || !staged_ || state_.kind != State::Kind::ready)
        return;
    const std::filesystem::path staged = *std::exchange(staged_, std::nullopt);
    const std::filesystem::path folder = stagingFolder_.value_or(staged.parent_path());
    stagingFolder_.reset();
    // The process is ending, so this runs here and now; it is two renames
    // and the removal of the previous copy.
    const bool swapped = !installation_.swapIn(staged, folder);
    Installation::remove(folder);
    if (swapped)
        Defaults::standard().setString(whatsNewKey, state_.text);
}

bool Updater::takeWhatsNewToShow() {
    Defaults& defaults = Defaults::standard();
    const auto version = defaults.stringValue(whatsNewKey);
    if (!version || *version != config_.currentVersion)
        return false;
    defaults.remove(whatsNewKey);
    return true;
}

bool Updater::relaunchIfInstalled() {
    if (!relaunch_)
        return false;
    const std::string binary = std::exchange(relaunch_, std::nullopt)->string();
    // The application asked the bus to release its name when it ended; make
    // sure that request has left before the new copy asks for the name.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    // The new copy starts on its own: nothing waits for it, and GLib reaps
    // it through an intermediate process, so no process id is kept.
    gchar* argv[] = {const_cast<gchar*>(binary.c_str()), nullptr};
    return g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace orvo
