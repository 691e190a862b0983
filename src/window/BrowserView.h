#pragma once

#include <functional>

#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "core/Profile.h"

namespace orvo {

// The root view of a browser window, built only by the window controller:
// for now it shows the active tab's page and follows the store's selection.
// Every tab's web view stays inside the window, in a stack that shows the
// active one: WebKitGTK does not cope with a web view that navigates while it
// has no toplevel, which a background tab may do at any time.
class BrowserView : public Gtk::Box {
  public:
    BrowserView(BrowserStore& store,
                std::function<void()> openPrivateWindow,
                std::function<void(const Profile&)> switchProfile);
    ~BrowserView() override;

    BrowserStore& store() const { return store_; }
    // The tab whose page is shown; none only while the store has no tab.
    const BrowserStore::TabPtr& shownTab() const { return shown_; }
    // The stack that holds every tab's web view.
    const Gtk::Stack& pages() const { return pages_; }

    // Given by the controller for the window's own menus and keys.
    const std::function<void()> openPrivateWindow;
    const std::function<void(const Profile&)> switchProfile;

  private:
    void update();
    void removeAll();

    BrowserStore& store_;
    Gtk::Stack pages_;
    // Every tab whose web view is in the stack, held so that a tab the store
    // lets go of keeps its web view until the view has taken it out.
    std::vector<BrowserStore::TabPtr> hosted_;
    BrowserStore::TabPtr shown_;
};

}  // namespace orvo
