#include "window/WebViewParking.h"

#include <algorithm>

#include "core/BrowserTab.h"
#include "core/OrvoWebView.h"

namespace orvo {

namespace {

void takeOut(GtkWidget* view) {
    GtkWidget* parent = gtk_widget_get_parent(view);
    if (parent && GTK_IS_BOX(parent))
        gtk_box_remove(GTK_BOX(parent), view);
}

}  // namespace

WebViewParking::WebViewParking(BrowserStore& store) : store_(store) {
    // Part of the window, never drawn: its web views stay rooted, unmapped.
    set_visible(false);
    set_can_target(false);
    tabsChanged_ = store_.tabs.signalChanged().connect([this] { sync(); });
    viewMade_ = store_.signalWebViewMade().connect([this](BrowserTab&) { sync(); });
    sync();
}

WebViewParking::~WebViewParking() {
    tabsChanged_.disconnect();
    viewMade_.disconnect();
    for (const Entry& entry : entries_) {
        // The window is going while the tab may live on a moment (a script
        // of its own may still hold it): nothing may load outside a window.
        OrvoWebView::stopLoading(entry.view);
        if (gtk_widget_get_parent(entry.view) == GTK_WIDGET(gobj()))
            gtk_box_remove(gobj(), entry.view);
        g_object_unref(entry.view);
    }
}

void WebViewParking::move(GtkWidget* view, Gtk::Box& container) {
    GtkWidget* parent = gtk_widget_get_parent(view);
    if (parent == GTK_WIDGET(container.gobj()))
        return;
    if (parent && !GTK_IS_BOX(parent))
        return;  // not held by any of ours: leave it where it is
    // Reference across the move: the old container drops its own.
    g_object_ref(view);
    takeOut(view);
    gtk_widget_set_hexpand(view, TRUE);
    gtk_widget_set_vexpand(view, TRUE);
    gtk_box_append(container.gobj(), view);
    g_object_unref(view);
}

void WebViewParking::giveBack(GtkWidget* view, Gtk::Box& container) {
    if (gtk_widget_get_parent(view) != GTK_WIDGET(container.gobj()))
        return;
    if (knows(view))
        move(view, *this);
    else
        gtk_box_remove(container.gobj(), view);
}

bool WebViewParking::holds(GtkWidget* view) const {
    return gtk_widget_get_parent(view) == GTK_WIDGET(const_cast<GtkBox*>(gobj()));
}

bool WebViewParking::knows(GtkWidget* view) const {
    return std::any_of(entries_.begin(), entries_.end(), [view](const Entry& e) { return e.view == view; });
}

void WebViewParking::sync() {
    const auto& tabs = store_.tabs.get();
    for (auto it = entries_.begin(); it != entries_.end();) {
        const bool kept = std::any_of(tabs.begin(), tabs.end(),
                                      [&](const BrowserStore::TabPtr& t) { return t.get() == it->tab; });
        if (kept) {
            ++it;
            continue;
        }
        // The tab has gone: its web view leaves the window, from here or
        // from the host still showing it, and must not load out there.
        OrvoWebView::stopLoading(it->view);
        takeOut(it->view);
        g_object_unref(it->view);
        it = entries_.erase(it);
    }
    for (const auto& tab : tabs) {
        const bool seen =
            std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.tab == tab.get(); });
        // A tab restored unloaded has no web view until it is first shown.
        if (seen || !tab->hasWebView())
            continue;
        auto* view = GTK_WIDGET(tab->webView().view());
        entries_.push_back({tab.get(), GTK_WIDGET(g_object_ref(view))});
        if (!gtk_widget_get_parent(view))
            move(view, *this);
    }
}

}  // namespace orvo
