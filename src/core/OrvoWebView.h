#pragma once

#include <functional>
#include <string>

#include <gtkmm.h>
#include <webkit/webkit.h>

#include "core/WebViewConfiguration.h"
#include "platform/GObjectRef.h"

namespace orvo {

// The web view of one tab: a page view (see PageView) made on a window's
// configuration, which calls `onFocus` whenever keyboard focus enters the
// page.
class OrvoWebView {
  public:
    explicit OrvoWebView(const WebViewConfiguration& configuration);
    ~OrvoWebView();
    OrvoWebView(const OrvoWebView&) = delete;
    OrvoWebView& operator=(const OrvoWebView&) = delete;

    WebKitWebView* view() const { return view_.get(); }
    // The same view as a gtkmm widget, for the containers that host it.
    Gtk::Widget& widget() const { return *widget_; }

    std::function<void()> onFocus;

    // The user agent the view sends, for requests made on the page's behalf.
    std::string userAgent() const;

    // Stops whatever `view`, a web view that may have outlived its tab,
    // is loading: one that has left every tab must not load any further.
    static void stopLoading(GtkWidget* view);

  private:
    static void onFocusEnter(GtkEventControllerFocus*, gpointer self);

    GRef<WebKitWebView> view_;
    Gtk::Widget* widget_;
    GtkEventController* focus_;
};

}  // namespace orvo
