#pragma once

#include <string>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "platform/GObjectRef.h"
#include "platform/WeakToken.h"

namespace orvo {

class BrowserTab;
class WebViewParking;

// Shows a tab's web view: moves it into its own container, which clips it to
// the card's rounded corners. A tab without one yet (restored unloaded, until
// its store loads it; a new tab, until it loads something) shows nothing
// here until it makes one. The host never loads or releases a web view.
// When it goes away while still showing the web view, the view goes back to
// the window's parking, so it never ends up outside the window while its tab
// lives.
//
// The host declares no size of its own and does not move keyboard focus.
class WebViewHost : public Gtk::Box {
  public:
    WebViewHost(BrowserTab& tab, WebViewParking& parking);
    ~WebViewHost() override;
    WebViewHost(const WebViewHost&) = delete;
    WebViewHost& operator=(const WebViewHost&) = delete;

    // Takes the tab's web view once it has one, and back when another
    // container has taken it since.
    void update();
    bool showsWebView() const;

  private:
    void nameView();

    // The tab outlives the host: the page content holding both owns the tab.
    BrowserTab& tab_;
    GRef<GtkWidget> view_;  // it may outlive the tab; none until the tab has one
    Weak<WebViewParking> parking_;
    std::string viewName_;
};

}  // namespace orvo
