/*
 * Wraps a WebKit web view in a window and copies each title change from the page to the window.
 */
#include "window/PageWindow.h"

namespace orvo {

PageWindow::PageWindow() {
    set_title("Orvo");
    set_default_size(1200, 800);
    webView_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    // The window takes its own reference, so the view is still valid when the destructor
    // disconnects the handler from it.
    g_object_ref_sink(webView_);
    g_signal_connect(webView_, "notify::title", G_CALLBACK(&PageWindow::onTitleChanged), this);
    set_child(*Glib::wrap(GTK_WIDGET(webView_)));
}

PageWindow::~PageWindow() {
    g_signal_handlers_disconnect_by_data(webView_, this);
    g_object_unref(webView_);
}

void PageWindow::load(const Url& url) {
    webkit_web_view_load_uri(webView_, url.absoluteString().c_str());
}

void PageWindow::onTitleChanged(WebKitWebView* view, GParamSpec*, gpointer self) {
    const char* title = webkit_web_view_get_title(view);
    static_cast<PageWindow*>(self)->set_title(title && *title ? title : "Orvo");
}

}  // namespace orvo
