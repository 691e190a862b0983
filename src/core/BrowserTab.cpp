#include "core/BrowserTab.h"

#include <utility>

#include "core/FailedAnswer.h"

namespace orvo {
namespace {

// The changes of its address a page may make in a quarter of a second
// before its view stops keeping a drawing of each: each is a drawing of the
// whole view, some milliseconds on a large window. A load with a redirect
// and a page that sets its own address once or twice stay within it.
constexpr int addressChangeLimit = 4;
constexpr auto addressChangeSpan = std::chrono::milliseconds(250);

std::optional<Url> viewUrl(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || !*uri)
        return std::nullopt;
    return Url::parse(uri);
}

std::optional<std::string> encodedHost(const std::optional<Url>& url) {
    if (!url)
        return std::nullopt;
    return url->percentEncodedHost();
}

}  // namespace

BrowserTab::BrowserTab(const WebViewConfiguration& configuration, std::optional<Url> startURL)
    : configuration_(configuration), session_(GRef<WebKitNetworkSession>::ref(configuration.session())) {
    announceChanges();
    if (startURL)
        load(*startURL);
}

BrowserTab::BrowserTab(const WebViewConfiguration& configuration, Unloaded saved)
    : configuration_(configuration), session_(GRef<WebKitNetworkSession>::ref(configuration.session())) {
    announceChanges();
    pageTitle_.set(std::move(saved.title));
    // The icon the store keeps for the host, as the address step would give it.
    if (const auto host = saved.url.percentEncodedHost())
        favicon.set(faviconStore().icon(*host));
    url.set(std::move(saved.url));
}

void BrowserTab::announceChanges() {
    for (auto* signal : {&url.signalChanged(), &canGoBack.signalChanged(), &canGoForward.signalChanged(),
                         &progress.signalChanged(), &isLoading.signalChanged(),
                         &hasOnlySecureContent.signalChanged(), &favicon.signalChanged(),
                         &isPinned.signalChanged(), &groupID.signalChanged(), &pageTitle_.signalChanged()})
        signal->connect([this] { changed.emit(); });
}

BrowserTab::~BrowserTab() {
    g_signal_handlers_disconnect_by_data(session_.get(), this);
    if (!webView_)
        return;
    WebKitWebView* view = webView_->view();
    // The view may outlive the tab inside a container, and the session is
    // shared with the window's other tabs: neither may call back into it.
    g_signal_handlers_disconnect_by_data(view, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view), this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view), this);
}

OrvoWebView& BrowserTab::webView() const {
    if (!webView_) {
        // Asking for the page is what shows it: the unloaded tab loads now.
        auto& self = const_cast<BrowserTab&>(*this);
        self.makeWebView();
        if (self.url.get()) {
            self.firstLoadPending_ = true;
            self.load(*self.url.get());
        }
        if (self.onWebViewMade)
            self.onWebViewMade(self);
    }
    return *webView_;
}

void BrowserTab::loadIfUnloaded() {
    if (!webView_ && url.get())
        webView();
}

void BrowserTab::endFirstLoad() {
    if (!firstLoadPending_)
        return;
    firstLoadPending_ = false;
    // A reader may close the tab; the list must not be walked from the tab.
    auto waiting = std::move(afterFirstLoad_);
    afterFirstLoad_.clear();
    const Weak<BrowserTab> life = life_.weak();
    for (auto& read : waiting) {
        if (!life.get())
            return;
        read();
    }
}

void BrowserTab::makeWebView() {
    webView_ = std::make_unique<OrvoWebView>(configuration_);
    observe();
}

void BrowserTab::observe() {
    WebKitWebView* view = webView_->view();
    // The security state is the one field read at once; the others keep their
    // initial values until the view first reports a change.
    updateSecurity();
    g_signal_connect(view, "notify::title", G_CALLBACK(&BrowserTab::onTitle), this);
    g_signal_connect(view, "notify::uri", G_CALLBACK(&BrowserTab::onUri), this);
    g_signal_connect(webkit_web_view_get_back_forward_list(view), "changed",
                     G_CALLBACK(&BrowserTab::onHistoryChanged), this);
    g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(&BrowserTab::onProgress), this);
    g_signal_connect(view, "notify::is-loading", G_CALLBACK(&BrowserTab::onLoading), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(&BrowserTab::onLoadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(&BrowserTab::onLoadFailed), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(&BrowserTab::onScriptDialog), this);
    g_signal_connect(view, "insecure-content-detected", G_CALLBACK(&BrowserTab::onInsecureContent), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&BrowserTab::onDecidePolicy), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(&BrowserTab::onPermissionRequest), this);
    g_signal_connect(view, "create", G_CALLBACK(&BrowserTab::onCreate), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(&BrowserTab::onContextMenu), this);
    g_signal_connect(session_.get(), "download-started", G_CALLBACK(&BrowserTab::onDownloadStarted), this);
}

std::string BrowserTab::title() const {
    if (!pageTitle_.get().empty())
        return pageTitle_.get();
    std::string host = displayHost();
    return host.empty() ? std::string("New tab") : host;
}

std::string BrowserTab::displayHost() const {
    if (!url.get())
        return {};
    std::string host = url.get()->host().value_or("");
    for (auto at = host.find("www."); at != std::string::npos; at = host.find("www.", at))
        host.erase(at, 4);
    return host;
}

std::string BrowserTab::path() const {
    if (!url.get())
        return "";
    std::string decoded = url.get()->path();
    return decoded == "/" ? "" : decoded;
}

FaviconStore& BrowserTab::faviconStore() const {
    return FaviconStore::forWindow(webkit_network_session_is_ephemeral(session_.get()));
}

bool BrowserTab::isSecure() const {
    return url.get() && url.get()->scheme() == "https" && hasOnlySecureContent.get();
}

// A page counts as secure when it came over https with a certificate that
// verified without errors; mixed content found later clears the flag.
void BrowserTab::updateSecurity() {
    WebKitWebView* view = webView_->view();
    const auto current = viewUrl(view);
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors = G_TLS_CERTIFICATE_NO_FLAGS;
    const bool secure = current && current->scheme() == "https" &&
                        webkit_web_view_get_tls_info(view, &certificate, &errors) && certificate &&
                        errors == G_TLS_CERTIFICATE_NO_FLAGS;
    hasOnlySecureContent.update(secure);
}

void BrowserTab::updateHistoryFlags() {
    canGoBack.update(webkit_web_view_can_go_back(webView_->view()));
    canGoForward.update(webkit_web_view_can_go_forward(webView_->view()));
}

std::optional<Url> BrowserTab::pageUrl() const {
    WebKitWebView* view = webView_->view();
    if (!loadTurnedDown_)
        return viewUrl(view);
    // The page shown is the history's current entry, which a page that
    // pushes or replaces its address keeps up to date.
    WebKitBackForwardListItem* current =
        webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
    const char* uri = current ? webkit_back_forward_list_item_get_uri(current) : nullptr;
    if (!uri || !*uri)
        return url.get();
    return Url::parse(uri);
}

bool BrowserTab::pageLoading() const {
    return loadTurnedDown_ ? mainFrameLoading_ : webkit_web_view_is_loading(webView_->view());
}

void BrowserTab::readPageState() {
    if (pageUrl() != url.get())
        setUrlFromView();
    const bool loading = pageLoading();
    isLoading.update(loading);
    // A page the user stayed on shows its finished load again.
    progress.update(loadTurnedDown_ && !loading ? 1.0
                                                : webkit_web_view_get_estimated_load_progress(webView_->view()));
}

void BrowserTab::setUrlFromView() {
    // A visit still waiting for its title belongs to the address being left.
    if (visitPending_)
        reportVisit();
    visitUntitled_ = false;
    auto next = pageUrl();
    const auto newHost = encodedHost(next);
    const auto oldHost = encodedHost(url.get());
    // The icon belongs to the host: it stays within a site and is replaced by
    // the cached icon of the next site (or cleared) the moment the host changes.
    if (newHost != oldHost)
        favicon.update(newHost ? faviconStore().icon(*newHost) : FaviconStore::Image());
    url.update(std::move(next));
    countAddressChange();
}

// For each entry a page adds to its history, pushed by a script or loaded,
// the engine keeps a drawing of the whole view, for the back and forward
// swipes to show. A page that pushes thousands of entries a second would
// have the window draw nothing else and hold hundreds of megabytes of them;
// while it does, the view keeps none, and takes them up again once a quarter
// of a second passes with few changes.
void BrowserTab::countAddressChange() {
    ++addressChanges_;
    if (!addressSpan_.isActive())
        addressSpan_ = Timer::every(addressChangeSpan, [this] { reviewAddressChanges(); });
    if (keepingPictures_ && addressChanges_ > addressChangeLimit)
        keepPictures(false);
}

void BrowserTab::reviewAddressChanges() {
    const int changes = std::exchange(addressChanges_, 0);
    if (!keepingPictures_ && changes <= addressChangeLimit)
        keepPictures(true);
    if (changes == 0)
        addressSpan_.cancel();
}

void BrowserTab::keepPictures(bool keep) {
    keepingPictures_ = keep;
    webkit_web_view_set_settings(webView_->view(),
                                 keep ? configuration_.settings() : configuration_.settingsWithoutPictures());
}

void BrowserTab::onTitle(WebKitWebView* view, GParamSpec*, gpointer self) {
    const char* title = webkit_web_view_get_title(view);
    auto* tab = static_cast<BrowserTab*>(self);
    tab->pageTitle_.update(title ? title : "");
    if (tab->pageTitle_.get().empty())
        return;
    if (tab->visitPending_) {
        tab->reportVisit();
    } else if (std::exchange(tab->visitUntitled_, false) && tab->onVisitTitled) {
        tab->onVisitTitled(*tab);
    }
}

void BrowserTab::onUri(WebKitWebView*, GParamSpec*, gpointer self) {
    static_cast<BrowserTab*>(self)->setUrlFromView();
}

void BrowserTab::onProgress(WebKitWebView* view, GParamSpec*, gpointer self) {
    static_cast<BrowserTab*>(self)->progress.update(webkit_web_view_get_estimated_load_progress(view));
}

void BrowserTab::onLoading(WebKitWebView*, GParamSpec*, gpointer self) {
    auto* tab = static_cast<BrowserTab*>(self);
    tab->isLoading.update(tab->pageLoading());
}

void BrowserTab::onHistoryChanged(WebKitBackForwardList*,
                                  WebKitBackForwardListItem*,
                                  gpointer,
                                  gpointer self) {
    auto* tab = static_cast<BrowserTab*>(self);
    tab->updateHistoryFlags();
    // The engine does not report the address a page pushes while it reports
    // a load the page turned down.
    if (tab->loadTurnedDown_ && tab->pageUrl() != tab->url.get())
        tab->setUrlFromView();
}

void BrowserTab::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* tab = static_cast<BrowserTab*>(self);
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            tab->mainFrameLoading_ = true;
            tab->loadRequested_ = false;
            // The engine reports this load from here on, also where its
            // address is that of a load turned down before.
            if (std::exchange(tab->loadTurnedDown_, false))
                tab->readPageState();
            tab->loadFailed_ = false;
            FailedAnswer::forget(view);
            tab->errorPageLoading_ = std::exchange(tab->errorPageExpected_, false);
            // The engine's error page is no navigation of the page's.
            if (!tab->errorPageLoading_)
                tab->startedLoading();
            break;
        case WEBKIT_LOAD_COMMITTED:
            tab->updateSecurity();
            tab->updateHistoryFlags();
            break;
        case WEBKIT_LOAD_FINISHED:
            tab->mainFrameLoading_ = false;
            if (tab->loadTurnedDown_)
                tab->readPageState();
            // The engine reports a failed load as finished too; that is no visit.
            if (!tab->loadFailed_ && !tab->errorPageLoading_)
                tab->finishedLoading();
            tab->loadFailed_ = false;
            tab->errorPageLoading_ = false;
            tab->endFirstLoad();
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
    }
}

gboolean BrowserTab::onLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
    auto* tab = static_cast<BrowserTab*>(self);
    tab->loadFailed_ = true;
    tab->loadRequested_ = false;
    // A load the tab stopped at a failed answer shows its failure page.
    if (FailedAnswer::showFailure(view, uri, error)) {
        tab->errorPageExpected_ = true;
        return TRUE;
    }
    // The engine shows an error page for every failure but these three.
    tab->errorPageExpected_ =
        !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
        !g_error_matches(error, WEBKIT_POLICY_ERROR,
                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
        !g_error_matches(error, WEBKIT_MEDIA_ERROR, WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD);
    return FALSE;
}

void BrowserTab::onInsecureContent(WebKitWebView*, WebKitInsecureContentEvent, gpointer self) {
    static_cast<BrowserTab*>(self)->hasOnlySecureContent.update(false);
}

}  // namespace orvo
