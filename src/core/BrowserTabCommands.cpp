#include <algorithm>

#include "core/BrowserTab.h"

// What the window asks of a tab: loading, moving through its history,
// stopping and reloading, and the page zoom.
namespace orvo {

void BrowserTab::load(const Url& url) {
    webkit_web_view_load_uri(webView_->view(), url.absoluteString().c_str());
}

void BrowserTab::goBack() {
    webkit_web_view_go_back(webView_->view());
}

void BrowserTab::goForward() {
    webkit_web_view_go_forward(webView_->view());
}

void BrowserTab::reload() {
    webkit_web_view_reload(webView_->view());
}

void BrowserTab::stop() {
    webkit_web_view_stop_loading(webView_->view());
}

void BrowserTab::reloadOrStop() {
    // The published flag follows the engine one notification late; a load
    // may have ended (or begun) since a view last drew it.
    if (webkit_web_view_is_loading(webView_->view()))
        stop();
    else
        reload();
}

double BrowserTab::zoomLevel() const {
    return webkit_web_view_get_zoom_level(webView_->view());
}

void BrowserTab::setZoom(double level) {
    webkit_web_view_set_zoom_level(webView_->view(), std::clamp(level, minimumZoom, maximumZoom));
}

void BrowserTab::stepZoom(int steps) {
    setZoom(zoomLevel() + steps * zoomStep);
}

}  // namespace orvo
