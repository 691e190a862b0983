#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/sigc++.h>
#include <webkit/webkit.h>

#include "core/FaviconStore.h"
#include "core/OrvoWebView.h"
#include "core/WebViewConfiguration.h"
#include "platform/GObjectRef.h"
#include "platform/MainLoop.h"
#include "platform/Published.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "platform/WeakToken.h"

namespace orvo {

class SitePermissions;

// One tab of a browser window. It owns its web view, mirrors the page's state
// into published fields, answers the engine's navigation and window questions
// and reports finished loads and links to open through its callbacks.
class BrowserTab {
  public:
    // Given the URL of a request that opens in a new tab; none when the
    // request had no usable URL.
    using OpenInNewTab = std::function<void(const std::optional<Url>& url)>;
    // Asks the user whether the page on `host` may use the camera and/or the
    // microphone this once. `answer` may be called later; when it is dropped
    // without being called, the request is denied.
    using MediaPrompt = std::function<void(OrvoWebView& webView,
                                           const std::string& host,
                                           bool camera,
                                           bool microphone,
                                           std::function<void(bool allow)> answer)>;

    // A tab brought back from a saved session that has not been shown yet:
    // its address and title are known, its page is not loaded.
    struct Unloaded {
        Url url;
        std::string title;
    };

    // With a URL, makes the tab's web view on the window's configuration and
    // starts loading it. Without one the tab shows the new-tab page and makes
    // its web view only when it loads or something first asks for it, so an
    // empty tab costs no web process.
    BrowserTab(const WebViewConfiguration& configuration, std::optional<Url> url);
    // Makes a tab that shows the saved address and title and makes its web
    // view, which then loads the address, only when something first asks
    // for it. Until then it costs no web process.
    BrowserTab(const WebViewConfiguration& configuration, Unloaded saved);
    ~BrowserTab();
    BrowserTab(const BrowserTab&) = delete;
    BrowserTab& operator=(const BrowserTab&) = delete;

    const Uuid& id() const { return id_; }
    // The tab's web view, made (and the saved address loaded) on first use.
    OrvoWebView& webView() const;
    // Whether the web view has been made: false for a tab restored unloaded
    // and for a new tab that has not loaded anything yet.
    bool hasWebView() const { return webView_ != nullptr; }
    // What showing the tab asks of it: a tab restored unloaded makes its web
    // view, which loads the saved address; a new tab stays without one.
    void loadIfUnloaded();

    // Mirrors of the web view, written only by the tab.
    Published<std::optional<Url>> url;
    Published<bool> canGoBack{false};
    Published<bool> canGoForward{false};
    Published<double> progress{0.0};
    Published<bool> isLoading{false};
    Published<bool> hasOnlySecureContent{false};
    Published<FaviconStore::Image> favicon;
    // Window state, written by the store and the tab menu, never by the tab.
    Published<bool> isPinned{false};
    Published<std::optional<Uuid>> groupID;
    // Emitted after any of the fields above, or the page title, changes.
    sigc::signal<void()> changed;

    // The camera and microphone choices that decide the tab's requests: its
    // window's, set by the store. None means the application's own.
    std::shared_ptr<SitePermissions> sitePermissions;

    // How the page whose visit is being reported came to be shown: because
    // the user asked for it (a typed address, one of the tab's commands, a
    // click or key in the page), or because the page before sent the tab on
    // by itself, with no act of the user's since. `pageAfterPage` is such a
    // page after another one: a run of them, as a page that sends itself on
    // and on makes, is one visit, as a redirect is.
    enum class VisitCause { user, page, pageAfterPage };
    VisitCause visitCause() const { return visitCause_; }
    // Called when the page has finished loading.
    std::function<void(BrowserTab&)> onVisit;
    // Called when the title of a page whose visit went without one arrives
    // after all (a busy machine, a page that names itself from a script).
    std::function<void(BrowserTab&)> onVisitTitled;
    // How long a page that has finished loading without a title yet waits
    // for one before its visit is reported; tests of the title give a busy
    // machine longer.
    std::chrono::milliseconds titleWait{500};
    // Called for links and windows that open in a new background tab.
    OpenInNewTab onOpenInNewTab;
    // The clock that spaces the windows scripts open; tests set one they move.
    std::function<std::chrono::steady_clock::time_point()> popupClock = [] {
        return std::chrono::steady_clock::now();
    };
    // Called once the web view has been made, for an unloaded or new tab when
    // it is first asked for or loads.
    std::function<void(BrowserTab&)> onWebViewMade;

    // The page title, else the host without "www.", else "New tab".
    std::string title() const;
    // The host of `url`, decoded, with every "www." in it removed; empty
    // without a URL or host. Tab titles, rows and group names show it.
    std::string displayHost() const;
    // Whether the tab shows the new-tab page: no address yet.
    bool isNewTab() const { return !url.get().has_value(); }
    // The decoded path, "" for "/" and without an address.
    std::string path() const;
    // An https page whose content all came over verified TLS.
    bool isSecure() const;
    // The icon store of the tab's window: a private window's icons stay in
    // memory and out of the store that normal windows read.
    FaviconStore& faviconStore() const;

    // Navigation. Each acts on the tab's web view; the published fields
    // follow as the engine reports back.
    void load(const Url& url);
    void goBack();
    void goForward();
    void reload();
    void stop();
    // Stops a load in progress, else reloads: the engine's state when called
    // decides, not the last one published.
    void reloadOrStop();

    // Page zoom, always kept within [minimumZoom, maximumZoom]; Zoom In and
    // Zoom Out move it by `zoomStep`.
    static constexpr double minimumZoom = 0.5;
    static constexpr double maximumZoom = 3.0;
    static constexpr double zoomStep = 0.1;
    double zoomLevel() const;
    void setZoom(double level);
    // Moves the zoom by `steps` zoom steps (negative zooms out).
    void stepZoom(int steps);
    void resetZoom() { setZoom(1.0); }

    // Finding text in the page. `find` searches for `text` ignoring case and
    // going round the ends of the page: a new text from the current match
    // on, the same text again to the next match (the previous one when
    // `backwards`). The engine selects and scrolls to what it finds;
    // `answered` learns whether there was a match, on the main loop, for as
    // long as the receiver `find` returns is kept. Answers of earlier
    // searches still under way go to the latest receiver. An empty text
    // searches nothing and ends the search.
    using FindAnswer = std::function<void(bool found)>;
    // Holds a search's receiver: once it is dropped (or the next search or
    // the end of the search takes its place), its function is never called
    // again, so a receiver can't outlive what it writes to. The tab keeps no
    // hold on it, and it none on the tab: either may go first.
    class FindReceiver {
      public:
        FindReceiver() = default;

      private:
        friend class BrowserTab;
        explicit FindReceiver(std::shared_ptr<FindAnswer> answer) : answer_(std::move(answer)) {}

        std::shared_ptr<FindAnswer> answer_;
    };
    [[nodiscard]] FindReceiver find(const std::string& text, bool backwards, FindAnswer answered);
    // Ends the search: the engine drops its highlights, and the next search
    // starts afresh.
    void finishFind();
    // Removes the website data that `host` has in the tab's own network
    // session. `done` runs on the main loop with whether the engine reported
    // success; it is not called once the tab is gone.
    void clearSiteData(const std::string& host, std::function<void(bool cleared)> done);
    // Whether the tab's network session holds cookies or stored data of
    // `host`. `done` runs on the main loop; it is not called once the tab is
    // gone.
    void holdsSiteData(const std::string& host, std::function<void(bool holds)> done) const;

    // The page's visible text cut to `limit` user-perceived characters, "" on
    // any failure. `done` runs on the main loop. A tab restored unloaded
    // makes its web view and loads its saved address first, and is read once
    // that load has ended (however it ended), so the text is the page's and
    // not the empty one it starts from; the caller bounds that wait.
    void pageText(std::size_t limit, std::function<void(std::string)> done) const;
    // A handle for work that may end after the tab has closed.
    Weak<BrowserTab> weak() const { return life_.weak(); }

    // The process-wide prompt for camera and microphone requests whose site
    // has no stored choice. Without one such requests are denied.
    static void setMediaPrompt(MediaPrompt prompt);

  private:
    struct IconSearch;

    void announceChanges();
    void makeWebView();
    void endFirstLoad();
    void observe();
    void updateSecurity();
    void updateHistoryFlags();
    void setUrlFromView();
    // The page's address and whether it loads, as the engine reports them,
    // or as the page has them while the engine reports a load the page
    // turned down.
    std::optional<Url> pageUrl() const;
    bool pageLoading() const;
    // Publishes the page's address, whether it loads and its progress.
    void readPageState();
    // Marks a load the tab is about to ask of the engine, which the engine
    // reports as under way from the moment it is asked for.
    void requestLoad();
    void askedBeforeLeaving();
    void turnedDown();
    // Counts a change of the page's address; the view keeps no pictures of
    // its history's entries while the page changes it more than a few times
    // in a quarter of a second.
    void countAddressChange();
    void reviewAddressChanges();
    void keepPictures(bool keep);
    void loadFavicon();

    // Navigation decisions.
    bool decideNavigation(WebKitNavigationPolicyDecision* decision);
    bool decideResponse(WebKitResponsePolicyDecision* decision);
    bool decidePermission(WebKitPermissionRequest* request);
    void becameDownload(WebKitDownload* download);
    void startedLoading();
    void finishedLoading();
    void reportVisit();
    void openNewWindow(WebKitNavigationAction* action);
    // Puts the tab's own commands in place of the page menu's stock Back,
    // Forward, Reload and Stop, and marks the link its Open Link loads.
    void takeOverPageMenu(WebKitContextMenu* menu, WebKitHitTestResult* hit);
    void markLinkFromMenu(WebKitContextMenuItem* item, WebKitHitTestResult* hit);
    WebKitContextMenuItem* openInNewTabItem(WebKitHitTestResult* hit);

    static void onTitle(WebKitWebView*, GParamSpec*, gpointer self);
    static void onUri(WebKitWebView*, GParamSpec*, gpointer self);
    static void onProgress(WebKitWebView*, GParamSpec*, gpointer self);
    static void onLoading(WebKitWebView*, GParamSpec*, gpointer self);
    static void onHistoryChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer self);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self);
    static void onInsecureContent(WebKitWebView*, WebKitInsecureContentEvent, gpointer self);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean onDecidePolicy(WebKitWebView*,
                                   WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type,
                                   gpointer self);
    static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    static gboolean onContextMenu(WebKitWebView*,
                                  WebKitContextMenu* menu,
                                  WebKitHitTestResult*,
                                  gpointer self);
    static void onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self);

    static MediaPrompt& mediaPrompt();
    static void onFoundText(WebKitFindController*, guint matches, gpointer self);
    static void onFailedToFindText(WebKitFindController*, gpointer self);

    Uuid id_ = Uuid::random();
    WebViewConfiguration configuration_;
    // Made lazily for a tab restored unloaded; the tab's state is what the
    // page shows, so making it is no change the tab's observers can see.
    std::unique_ptr<OrvoWebView> webView_;
    GRef<WebKitNetworkSession> session_;
    Published<std::string> pageTitle_;
    // When the last script-opened window was accepted; none is the distant past.
    std::optional<std::chrono::steady_clock::time_point> lastScriptedPopup_;
    // The engine reports a failed load as finished and then shows its own
    // error page as a load of its own; neither is a visit.
    bool loadFailed_ = false;
    bool errorPageExpected_ = false;
    bool errorPageLoading_ = false;
    // Whether the main frame loads, from the start of its load to its end.
    bool mainFrameLoading_ = false;
    // A load the tab asked the engine for (an address, a reload, a step
    // through the history) has not begun yet. The engine reports its
    // address and that it loads from the moment it is asked for; when the
    // page turns it down (the user stays on a page that asked before it was
    // left), the engine goes on reporting it so until the next load begins.
    // The tab then reads the page's own state: its history's current entry
    // and whether its main frame loads. Only the answer to the latest
    // question counts.
    bool loadRequested_ = false;
    bool loadTurnedDown_ = false;
    unsigned leaveQuestions_ = 0;
    // A restored tab's view whose load of the saved address has not ended,
    // and the page readings that wait for that end.
    bool firstLoadPending_ = false;
    mutable std::vector<std::function<void()>> afterFirstLoad_;
    // A finished load whose title has not arrived yet: the engine often sends
    // the title just after the finish, and the visit should carry it.
    bool visitPending_ = false;
    Timer visitDeadline_;
    // The visit of the page shown went without a title: the first title the
    // page gets is the visit's.
    bool visitUntitled_ = false;
    // The user acted (a command of the tab's, or a click or key in the page
    // that led to a navigation) since the last load began; whether the load
    // shown began without that; whether the finished load whose visit is
    // still to be reported did; whether the visit last reported came so.
    bool userActed_ = false;
    // The link the user picked Open Link on in the page's menu, until the
    // navigation to it is decided: the engine opens it with no mark of the
    // user's on it.
    std::optional<Url> linkFromMenu_;
    bool loadMadeByPage_ = false;
    bool visitMadeByPage_ = false;
    bool lastVisitMadeByPage_ = false;
    VisitCause visitCause_ = VisitCause::user;
    // The text the engine last searched for, empty when no search is under
    // way, and who hears the answer while its holder keeps it.
    std::string findText_;
    std::weak_ptr<FindAnswer> findAnswered_;
    bool findConnected_ = false;
    // The page's address changes in the quarter of a second under way, the
    // timer that ends each such span while it changes, and whether the view
    // keeps a picture of each entry of its history.
    int addressChanges_ = 0;
    Timer addressSpan_;
    bool keepingPictures_ = true;
    // Expires with the tab, so work that outlives it leaves it alone.
    WeakToken<BrowserTab> life_{this};
};

}  // namespace orvo
