#pragma once

#include <memory>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "platform/WeakToken.h"

namespace orvo {

class BrowserTab;

// Keeps every tab's web view inside the window. WebKitGTK does not cope with
// a web view that navigates while it has no toplevel, and background tabs
// navigate at any time, so a web view that no host shows waits here: in a
// hidden box that is part of the window but never drawn. Hosts take web
// views out and give them back; a tab's web view leaves the window when the
// store lets the tab go.
//
// Every container that holds a web view (this box and the hosts') is a
// Gtk::Box, so a web view can always be taken out of the one holding it.
class WebViewParking : public Gtk::Box {
  public:
    explicit WebViewParking(BrowserStore& store);
    ~WebViewParking() override;
    WebViewParking(const WebViewParking&) = delete;
    WebViewParking& operator=(const WebViewParking&) = delete;

    // Moves the web view out of whatever holds it now into `container`,
    // filling it. Nothing reloads: the page, its history and its web process
    // stay as they are.
    static void move(GtkWidget* view, Gtk::Box& container);

    // Takes the web view back from a host that no longer shows it, when
    // `container` still holds it: into this box while its tab lives, out of
    // the window once the tab has gone.
    void giveBack(GtkWidget* view, Gtk::Box& container);

    // Whether the web view waits here now.
    bool holds(GtkWidget* view) const;
    // Whether the web view belongs to a tab of the store.
    bool knows(GtkWidget* view) const;

    // Expires with the parking, for hosts that may outlive it.
    Weak<WebViewParking> life() const { return life_.weak(); }

    // Takes in the web views of new tabs (of an unloaded tab once it has
    // made its own) and lets those of dropped tabs leave the window. Runs on
    // every change of the store's tabs.
    void sync();

  private:
    struct Entry {
        const BrowserTab* tab;
        GtkWidget* view;  // referenced, so the pointer stays valid after the tab
    };

    BrowserStore& store_;
    std::vector<Entry> entries_;
    sigc::connection tabsChanged_;
    sigc::connection viewMade_;
    WeakToken<WebViewParking> life_{this};
};

}  // namespace orvo
