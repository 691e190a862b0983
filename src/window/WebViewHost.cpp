#include "window/WebViewHost.h"

#include "core/BrowserTab.h"
#include "kit/AccessibleName.h"
#include "kit/DeskStyle.h"
#include "window/WebViewParking.h"

namespace orvo {

namespace {

const char* const sheet = R"(
.web-view-host { border-radius: 16px; }
)";

}  // namespace

WebViewHost::WebViewHost(BrowserTab& tab, WebViewParking& parking) : tab_(tab), parking_(parking.life()) {
    DeskStyle::addSheet("web-view-host", sheet);
    add_css_class("web-view-host");
    // The page content that holds the host clips it to the same corners
    // while nothing shares its space; see BrowserPageContent.
    set_hexpand(true);
    set_vexpand(true);
    // A tab restored unloaded is loaded by its store when it shows; the host
    // takes its web view from then on (see update()).
    update();
}

WebViewHost::~WebViewHost() {
    if (!view_)
        return;
    if (auto* parking = parking_.get())
        parking->giveBack(view_.get(), *this);
    else if (showsWebView())
        gtk_box_remove(gobj(), view_.get());
}

void WebViewHost::update() {
    auto* parking = parking_.get();
    if (!view_) {
        if (!tab_.hasWebView())
            return;
        view_ = GRef<GtkWidget>::ref(GTK_WIDGET(tab_.webView().view()));
        // The parking may hear of the new web view after the host does.
        if (parking)
            parking->sync();
    }
    // A web view whose tab has gone stays out of the window.
    if (parking && parking->knows(view_.get()))
        WebViewParking::move(view_.get(), *this);
    nameView();
}

// A screen reader reads the page by its title, as the tab column shows it,
// and by its site while it has none.
void WebViewHost::nameView() {
    std::string name = tab_.title();
    if (name.empty())
        name = tab_.displayHost();
    if (name.empty())
        name = "Page";
    if (name == viewName_)
        return;
    viewName_ = name;
    AccessibleName::set(view_.get(), name);
}

bool WebViewHost::showsWebView() const {
    return view_ && gtk_widget_get_parent(view_.get()) == GTK_WIDGET(const_cast<GtkBox*>(gobj()));
}

}  // namespace orvo
