#include "core/OrvoWebView.h"

#include "core/PageView.h"
#include "core/WebProcessModule.h"

namespace orvo {

OrvoWebView::OrvoWebView(const WebViewConfiguration& configuration) {
    // The page scripts run in the module the web processes load, which must
    // be known before the first web process starts.
    WebProcessModule::useForDefaultContext();
    view_ = GRef<WebKitWebView>::sink(
        WEBKIT_WEB_VIEW(g_object_new(PageView::type(),                                            //
                                     "network-session", configuration.session(),                  //
                                     "user-content-manager", configuration.userContentManager(),  //
                                     "settings", configuration.settings(),                        //
                                     nullptr)));
    widget_ = Glib::wrap(GTK_WIDGET(view_.get()));
    // WebKit keeps a hidden text view inside the web view to translate key
    // bindings into editing commands. Focusable, it would take the focus
    // when Tab leaves the page's last link, and hand it back to the page on
    // the next Tab: the keyboard could never leave the page.
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(view_.get())); child;
         child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_TEXT_VIEW(child))
            gtk_widget_set_can_focus(child, FALSE);
    focus_ = gtk_event_controller_focus_new();
    g_signal_connect(focus_, "enter", G_CALLBACK(&OrvoWebView::onFocusEnter), this);
    gtk_widget_add_controller(GTK_WIDGET(view_.get()), focus_);
}

OrvoWebView::~OrvoWebView() {
    // A container may still hold the view; it must not call back into us.
    g_signal_handlers_disconnect_by_data(focus_, this);
    gtk_widget_remove_controller(GTK_WIDGET(view_.get()), focus_);
    webkit_web_view_stop_loading(view_.get());
}

std::string OrvoWebView::userAgent() const {
    const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view_.get()));
    return agent ? agent : "";
}

void OrvoWebView::stopLoading(GtkWidget* view) {
    if (WEBKIT_IS_WEB_VIEW(view))
        webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(view));
}

void OrvoWebView::onFocusEnter(GtkEventControllerFocus*, gpointer self) {
    auto* webView = static_cast<OrvoWebView*>(self);
    if (webView->onFocus)
        webView->onFocus();
}

}  // namespace orvo
