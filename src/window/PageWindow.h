#pragma once

#include <optional>

#include <gtkmm.h>
#include <webkit/webkit.h>

#include "platform/Url.h"

namespace orvo {

// A window with one web view. It loads the links that it is handed and shows
// the page title as the window title.
class PageWindow : public Gtk::ApplicationWindow {
  public:
    PageWindow();
    ~PageWindow() override;

    void load(const Url& url);
    WebKitWebView* webView() const { return webView_; }

  private:
    static void onTitleChanged(WebKitWebView* view, GParamSpec*, gpointer self);

    WebKitWebView* webView_ = nullptr;
};

}  // namespace orvo
