#pragma once

#include <string>
#include <vector>

#include "core/BrowserStore.h"
#include "core/BrowserTab.h"

namespace orvo::test {

// The tabs of a store as their addresses in order, "new" for a new tab, so
// an expectation reads like the tab row.
inline std::vector<std::string> tabAddresses(const BrowserStore& store) {
    std::vector<std::string> list;
    for (const auto& tab : store.tabs.get())
        list.push_back(tab->url.get() ? tab->url.get()->absoluteString() : "new");
    return list;
}

inline std::string activeAddress(const BrowserStore& store) {
    auto tab = store.active();
    if (!tab)
        return "none";
    return tab->url.get() ? tab->url.get()->absoluteString() : "new";
}

}  // namespace orvo::test
