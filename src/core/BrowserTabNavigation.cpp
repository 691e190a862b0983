#include <utility>

#include <libsoup/soup.h>

#include "core/BrowserTab.h"
#include "core/FailedAnswer.h"
#include "core/PageScripts.h"

// The engine's questions to the tab: what to do with links, responses,
// downloads, finished loads, new windows and camera or microphone requests.
namespace orvo {
namespace {

constexpr auto popupInterval = std::chrono::milliseconds(3000);

std::optional<Url> requestUrl(WebKitURIRequest* request) {
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri)
        return std::nullopt;
    return Url::parse(uri);
}

bool isAttachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition =
        headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

}  // namespace

gboolean BrowserTab::onDecidePolicy(WebKitWebView*,
                                    WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type,
                                    gpointer self) {
    auto* tab = static_cast<BrowserTab*>(self);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            return tab->decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            return tab->decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // Allowed here; the window itself is refused in `create`.
            break;
    }
    return FALSE;
}

// A Ctrl-click on a link keeps the page and opens the link in a background
// tab, and so does a click on it with the middle button, as everywhere on
// this desktop. The engine itself sends the tab to a link clicked with any
// button but the right one.
bool BrowserTab::decideNavigation(WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const bool link =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    const bool control = webkit_navigation_action_get_modifiers(action) & GDK_CONTROL_MASK;
    const bool middle = webkit_navigation_action_get_mouse_button(action) == GDK_BUTTON_MIDDLE;
    if (link && (control || middle)) {
        if (onOpenInNewTab)
            onOpenInNewTab(requestUrl(webkit_navigation_action_get_request(action)));
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        return true;
    }
    // A navigation the user's click or key led to ends a run of pages that
    // sent the tab on by themselves. The engine does not say which frame
    // navigates; the loads of the main frame read the mark when they begin.
    if (webkit_navigation_action_is_user_gesture(action))
        userActed_ = true;
    // So does the navigation to the link the user opened from the page's menu.
    if (linkFromMenu_ && requestUrl(webkit_navigation_action_get_request(action)) == linkFromMenu_) {
        linkFromMenu_.reset();
        userActed_ = true;
    }
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    return true;
}

// The main frame shows what the view can show and what is not sent as an
// attachment; everything else there is saved, except a failed answer: one
// the view can show (a server's error page) shows, and one it can't (a
// proxy's refusal has no body at all) ends the load with the engine's
// failure page naming the answer. Sub-frames are left to the engine.
bool BrowserTab::decideResponse(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const bool mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(decision);
    const bool showable = webkit_response_policy_decision_is_mime_type_supported(decision);
    if (!mainFrame || (showable && !isAttachment(response))) {
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    } else if (!FailedAnswer::is(response)) {
        webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
    } else if (showable) {
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    } else {
        FailedAnswer::stopAt(webView_->view(), response);
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    }
    return true;
}

GtkWidget* BrowserTab::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    static_cast<BrowserTab*>(self)->openNewWindow(action);
    return nullptr;
}

// No window is ever made: the request opens in a background tab. Windows that
// scripts ask for are limited to one per tab in any three seconds; clicked
// links are not limited.
void BrowserTab::openNewWindow(WebKitNavigationAction* action) {
    if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        const auto now = popupClock();
        if (lastScriptedPopup_ && now - *lastScriptedPopup_ <= popupInterval)
            return;
        lastScriptedPopup_ = now;
    }
    if (onOpenInNewTab)
        onOpenInNewTab(requestUrl(webkit_navigation_action_get_request(action)));
}

void BrowserTab::onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self) {
    auto* tab = static_cast<BrowserTab*>(self);
    // The session is the whole window's; only this tab's downloads are its own.
    if (tab->webView_ && webkit_download_get_web_view(download) == tab->webView_->view())
        tab->becameDownload(download);
}

// The window's download list takes it over from here; the tab keeps
// nothing of it.
void BrowserTab::becameDownload(WebKitDownload* download) {
    configuration_.downloads().add(download);
}

gboolean BrowserTab::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        static_cast<BrowserTab*>(self)->askedBeforeLeaving();
    // The engine asks the question itself, over the page.
    return FALSE;
}

// The page asks the user whether to leave it for a load the tab asked for.
// The engine tells nothing when the user stays: the load simply never
// begins. The page's web process waits for the answer, and, when the user
// leaves, begins the load before it handles anything sent to it after the
// question; so a load that has not begun when it answers a round trip
// sent now was turned down.
void BrowserTab::askedBeforeLeaving() {
    if (!loadRequested_)
        return;
    const unsigned question = ++leaveQuestions_;
    PageScripts::roundTrip(webView_->view(), [life = weak(), question] {
        auto* tab = life.get();
        if (tab && question == tab->leaveQuestions_ && tab->loadRequested_)
            tab->turnedDown();
    });
}

void BrowserTab::turnedDown() {
    loadRequested_ = false;
    loadTurnedDown_ = true;
    readPageState();
}

void BrowserTab::startedLoading() {
    // A visit still waiting for its title belongs to the page being left.
    if (visitPending_)
        reportVisit();
    loadMadeByPage_ = !std::exchange(userActed_, false);
    // The user's act ends a run of pages that sent the tab on, also when
    // the load it began comes to nothing.
    if (!loadMadeByPage_)
        lastVisitMadeByPage_ = false;
}

void BrowserTab::finishedLoading() {
    if (visitPending_)
        reportVisit();
    visitMadeByPage_ = loadMadeByPage_;
    visitUntitled_ = false;
    if (pageTitle_.get().empty()) {
        // Wait a little for the title: it arrives, the address moves on, or
        // the page simply has none.
        visitPending_ = true;
        visitDeadline_ = Timer::after(titleWait, [this] { reportVisit(); });
    } else {
        reportVisit();
    }
    loadFavicon();
}

void BrowserTab::reportVisit() {
    visitPending_ = false;
    visitDeadline_.cancel();
    visitUntitled_ = pageTitle_.get().empty();
    visitCause_ = !visitMadeByPage_        ? VisitCause::user
                  : lastVisitMadeByPage_ ? VisitCause::pageAfterPage
                                         : VisitCause::page;
    lastVisitMadeByPage_ = visitMadeByPage_;
    if (onVisit)
        onVisit(*this);
}

}  // namespace orvo
