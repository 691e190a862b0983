/*
 * Holds one connection to the active tab's address signal and moves it when follow() finds another
 * tab id, without running changed_ itself.
 */
#include "window/ActiveAddressFollower.h"

#include "core/BrowserTab.h"

namespace orvo {

ActiveAddressFollower::ActiveAddressFollower(BrowserStore& store, std::function<void()> changed)
    : store_(store), changed_(std::move(changed)) {}

ActiveAddressFollower::~ActiveAddressFollower() {
    // The connected lambda captures this, so it must not outlive the follower.
    address_.disconnect();
}

void ActiveAddressFollower::follow() {
    auto active = store_.active();
    const std::optional<Uuid> activeID = active ? std::optional(active->id()) : std::nullopt;
    if (activeID == followed_)
        return;
    followed_ = activeID;
    address_.disconnect();
    if (active)
        address_ = active->url.signalChanged().connect([this] { changed_(); });
}

}  // namespace orvo
