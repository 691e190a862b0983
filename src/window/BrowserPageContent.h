#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "window/WebViewHost.h"

namespace orvo {

class BrowserNewTabPage;
class BrowserTab;
class WebViewParking;

// What one tab shows inside a page card: its web page at the bottom of a
// stack, with the new-tab page over it while the tab has no address and is
// not loading. Made for one tab and replaced, not updated, when another tab
// is shown in its place.
//
// The reader, the search strip above a results page and the answer card
// beside it come with their own views; until then their places stay empty.
class BrowserPageContent : public Gtk::Box {
  public:
    BrowserPageContent(BrowserStore& store,
                       BrowserStore::TabPtr tab,
                       std::function<void(const std::string&)> onAsk,
                       WebViewParking& parking);
    ~BrowserPageContent() override;
    BrowserPageContent(const BrowserPageContent&) = delete;
    BrowserPageContent& operator=(const BrowserPageContent&) = delete;

    const BrowserStore::TabPtr& tab() const { return tab_; }
    WebViewHost& host() { return host_; }
    // The new-tab page while it covers the web page.
    BrowserNewTabPage* newTabPage() const { return newTabPage_.get(); }
    // Gives the keyboard to what the user sees: the new-tab page's field
    // while it covers the page, else the web page.
    void focusPage();

  private:
    void update();

    BrowserStore& store_;
    const BrowserStore::TabPtr tab_;
    const std::function<void(const std::string&)> onAsk_;
    Gtk::Overlay stack_;
    WebViewHost host_;
    std::unique_ptr<BrowserNewTabPage> newTabPage_;
    sigc::connection tabChanged_;
};

}  // namespace orvo
