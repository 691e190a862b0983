#include <algorithm>

#include "core/BrowserTab.h"

// What the window asks of a tab: loading, moving through its history,
// stopping and reloading, and the page zoom.
namespace orvo {

void BrowserTab::load(const Url& url) {
    // An unloaded tab goes straight to the new address, not to its saved one.
    if (!webView_) {
        makeWebView();
        if (onWebViewMade)
            onWebViewMade(*this);
    }
    userActed_ = true;
    requestLoad();
    webkit_web_view_load_uri(webView_->view(), url.absoluteString().c_str());
    readPageState();
}

// The engine reports a load asked of it as under way at once, before the
// page has let it begin; a page that asks before it is left may turn it down.
void BrowserTab::requestLoad() {
    loadRequested_ = true;
    loadTurnedDown_ = false;
}

void BrowserTab::goBack() {
    if (!webView_)
        return;
    userActed_ = true;
    requestLoad();
    webkit_web_view_go_back(webView_->view());
    readPageState();
}

void BrowserTab::goForward() {
    if (!webView_)
        return;
    userActed_ = true;
    requestLoad();
    webkit_web_view_go_forward(webView_->view());
    readPageState();
}

void BrowserTab::reload() {
    // Making the web view of an unloaded tab loads its page.
    if (!webView_) {
        webView();
        return;
    }
    userActed_ = true;
    requestLoad();
    webkit_web_view_reload(webView_->view());
    readPageState();
}

void BrowserTab::stop() {
    if (!webView_)
        return;
    webkit_web_view_stop_loading(webView_->view());
}

void BrowserTab::reloadOrStop() {
    // The published flag follows the engine one notification late; a load
    // may have ended (or begun) since a view last drew it.
    if (!webView_) {
        reload();
        return;
    }
    if (pageLoading())
        stop();
    else
        reload();
}

double BrowserTab::zoomLevel() const {
    if (!webView_)
        return 1.0;
    return webkit_web_view_get_zoom_level(webView_->view());
}

void BrowserTab::setZoom(double level) {
    webkit_web_view_set_zoom_level(webView().view(), std::clamp(level, minimumZoom, maximumZoom));
}

void BrowserTab::stepZoom(int steps) {
    setZoom(zoomLevel() + steps * zoomStep);
}

}  // namespace orvo
