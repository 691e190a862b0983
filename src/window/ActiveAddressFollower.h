#pragma once

#include <functional>
#include <optional>

#include <sigc++/connection.h>

#include "core/BrowserStore.h"

namespace orvo {

// Watches the address of the store's active tab for a view that shows it:
// follow() takes up whichever tab is active now (call it on every change of
// the store), and `changed` runs when that tab's address changes.
class ActiveAddressFollower {
  public:
    ActiveAddressFollower(BrowserStore& store, std::function<void()> changed);
    ~ActiveAddressFollower();
    ActiveAddressFollower(const ActiveAddressFollower&) = delete;
    ActiveAddressFollower& operator=(const ActiveAddressFollower&) = delete;

    void follow();

  private:
    BrowserStore& store_;
    std::function<void()> changed_;
    sigc::connection address_;
    std::optional<Uuid> followed_;
};

}  // namespace orvo
