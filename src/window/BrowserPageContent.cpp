#include "window/BrowserPageContent.h"

#include "core/BrowserTab.h"
#include "core/OrvoWebView.h"
#include "window/BrowserNewTabPage.h"
#include "kit/DeskStyle.h"
#include "kit/Motion.h"
#include "notch/ReaderView.h"
#include "window/WebViewParking.h"

namespace orvo {

namespace {

const char* const sheet = R"(
.page-content { background-color: #ffffff; border-radius: 16px; }
)";

}  // namespace

BrowserPageContent::BrowserPageContent(BrowserStore& store,
                                       BrowserStore::TabPtr tab,
                                       std::function<void(const std::string&)> onAsk,
                                       WebViewParking& parking)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      store_(store),
      tab_(std::move(tab)),
      onAsk_(std::move(onAsk)),
      host_(*tab_, parking) {
    DeskStyle::addSheet("page-content", sheet);
    add_css_class("page-content");
    set_overflow(Gtk::Overflow::HIDDEN);
    set_hexpand(true);
    set_vexpand(true);

    // The web page stays at the bottom of the stack whatever covers it, so
    // it keeps running in the window.
    stack_.set_hexpand(true);
    stack_.set_vexpand(true);
    stack_.set_child(host_);

    append(stack_);

    readerFade_.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    readerFade_.set_transition_duration(static_cast<unsigned>(Motion::snappy.response * 1000));
    readerFade_.set_hexpand(true);
    readerFade_.set_vexpand(true);
    readerFade_.set_can_target(false);
    readerFade_.property_child_revealed().signal_changed().connect([this] {
        if (!readerFade_.get_child_revealed() && !readerFade_.get_reveal_child())
            dropReader();
    });
    stack_.add_overlay(readerFade_);
    readerFade_.set_visible(false);

    tabChanged_ = tab_->changed.connect([this] { update(); });
    readerChanged_ = store_.reader.signalChanged().connect([this] { updateReader(); });
    update();
}

BrowserPageContent::~BrowserPageContent() {
    tabChanged_.disconnect();
    readerChanged_.disconnect();
    readerFade_.unset_child();
    stack_.remove_overlay(readerFade_);
    if (newTabPage_)
        stack_.remove_overlay(*newTabPage_);
}

void BrowserPageContent::focusPage() {
    if (reader_ && shownArticle_)
        reader_->exitButton().grab_focus();
    else if (newTabPage_)
        newTabPage_->field().grab_focus_without_selecting();
    else
        tab_->webView().widget().grab_focus();
}

void BrowserPageContent::update() {
    // It goes as soon as the tab starts loading, before it has an address.
    const bool newTab = tab_->isNewTab() && !tab_->isLoading.get();
    if (newTab && !newTabPage_) {
        newTabPage_ = std::make_unique<BrowserNewTabPage>(store_, onAsk_);
        stack_.add_overlay(*newTabPage_);
    } else if (!newTab && newTabPage_) {
        stack_.remove_overlay(*newTabPage_);
        newTabPage_.reset();
    }
    host_.update();
    updateReader();
}

void BrowserPageContent::updateReader() {
    auto article = store_.readerArticle(*tab_);
    if (article == shownArticle_)
        return;
    shownArticle_ = article;
    if (!article) {
        // Fades out; the view goes once it is hidden.
        readerFade_.set_can_target(false);
        readerFade_.set_reveal_child(false);
        return;
    }
    // Each new article gets a new view, with its controls collapsed.
    readerFade_.unset_child();
    reader_ = std::make_unique<ReaderView>(std::move(*article), [this] { store_.reader.set(std::nullopt); });
    readerFade_.set_child(*reader_);
    readerFade_.set_visible(true);
    readerFade_.set_can_target(true);
    readerFade_.set_reveal_child(true);
}

void BrowserPageContent::dropReader() {
    readerFade_.unset_child();
    reader_.reset();
    readerFade_.set_visible(false);
}

}  // namespace orvo
