/*
 * Keeps one signal per name in a map: observe() creates the entry on first use, while post() only
 * looks it up, so posting an unobserved name adds nothing.
 */
#include "platform/NotificationBus.h"

#include "platform/SharedInstance.h"

namespace orvo {

NotificationBus& NotificationBus::shared() {
    static SharedInstance<NotificationBus> bus([] { return std::make_unique<NotificationBus>(); });
    return bus.get();
}

sigc::connection NotificationBus::observe(const std::string& name, sigc::slot<void()> slot) {
    return signals_[name].connect(std::move(slot));
}

void NotificationBus::post(const std::string& name) {
    auto it = signals_.find(name);
    if (it != signals_.end())
        it->second.emit();
}

}  // namespace orvo
