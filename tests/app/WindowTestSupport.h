#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>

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

// Ends a registered application as run() does once its loop returns, and
// lets go of it. Nothing else may still hold it: the next application of the
// same id could not take its place on the session bus.
template <class App>
void endApplication(Glib::RefPtr<App>& app) {
    if (!app)
        return;
    g_signal_emit_by_name(app->gobj(), "shutdown");
    GObject* object = G_OBJECT(app->gobj());
    g_object_add_weak_pointer(object, reinterpret_cast<gpointer*>(&object));
    app.reset();
    EXPECT_EQ(object, nullptr) << "the application outlives its end";
    if (object)
        g_object_remove_weak_pointer(object, reinterpret_cast<gpointer*>(&object));
}

inline std::string activeAddress(const BrowserStore& store) {
    auto tab = store.active();
    if (!tab)
        return "none";
    return tab->url.get() ? tab->url.get()->absoluteString() : "new";
}

}  // namespace orvo::test
