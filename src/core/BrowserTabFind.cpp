#include "core/BrowserTab.h"

// Finding text in the page, over the web view's find controller.
namespace orvo {

namespace {

// The engine reports at most this many matches; only whether there is one
// is read.
constexpr guint matchCountLimit = 1;

}  // namespace

BrowserTab::FindReceiver BrowserTab::find(const std::string& text, bool backwards, FindAnswer answered) {
    if (text.empty()) {
        finishFind();
        return {};
    }
    // Finding in a page shows it: an unloaded tab makes its page first.
    WebKitFindController* controller = webkit_web_view_get_find_controller(webView().view());
    if (!findConnected_) {
        g_signal_connect(controller, "found-text", G_CALLBACK(&BrowserTab::onFoundText), this);
        g_signal_connect(controller, "failed-to-find-text", G_CALLBACK(&BrowserTab::onFailedToFindText),
                         this);
        findConnected_ = true;
    }
    FindReceiver receiver(std::make_shared<FindAnswer>(std::move(answered)));
    findAnswered_ = receiver.answer_;
    // The same text again steps from the current match; a changed text is a
    // new search, which the engine starts from the current selection, so a
    // longer word that still matches there stays put.
    if (text == findText_) {
        if (backwards)
            webkit_find_controller_search_previous(controller);
        else
            webkit_find_controller_search_next(controller);
        return receiver;
    }
    findText_ = text;
    guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (backwards)
        options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
    webkit_find_controller_search(controller, text.c_str(), options, matchCountLimit);
    return receiver;
}

void BrowserTab::finishFind() {
    findAnswered_.reset();
    if (findText_.empty())
        return;
    findText_.clear();
    if (!webView_)
        return;
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(webView_->view()));
}

void BrowserTab::onFoundText(WebKitFindController*, guint, gpointer self) {
    auto* tab = static_cast<BrowserTab*>(self);
    // Held for the call: the receiver may start another search, which
    // replaces it, or drop its holder.
    if (const auto answered = tab->findAnswered_.lock())
        (*answered)(true);
}

void BrowserTab::onFailedToFindText(WebKitFindController*, gpointer self) {
    auto* tab = static_cast<BrowserTab*>(self);
    if (const auto answered = tab->findAnswered_.lock())
        (*answered)(false);
}

}  // namespace orvo
