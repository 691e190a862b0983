#include "window/BrowserPageContent.h"

#include "core/BrowserTab.h"
#include "core/OrvoWebView.h"
#include "window/BrowserNewTabPage.h"
#include "kit/DeskStyle.h"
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

    tabChanged_ = tab_->changed.connect([this] { update(); });
    update();
}

BrowserPageContent::~BrowserPageContent() {
    tabChanged_.disconnect();
    if (newTabPage_)
        stack_.remove_overlay(*newTabPage_);
}

void BrowserPageContent::focusPage() {
    if (newTabPage_)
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
}

}  // namespace orvo
