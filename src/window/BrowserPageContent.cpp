#include "window/BrowserPageContent.h"

#include "core/BrowserTab.h"
#include "window/DeskStyle.h"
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

    // The new-tab page's place. Empty, it must not catch the pointer meant
    // for the page below.
    newTabPlace_.set_hexpand(true);
    newTabPlace_.set_vexpand(true);
    newTabPlace_.set_can_target(false);
    stack_.add_overlay(newTabPlace_);
    append(stack_);

    tabChanged_ = tab_->changed.connect([this] { update(); });
    update();
}

BrowserPageContent::~BrowserPageContent() {
    tabChanged_.disconnect();
}

void BrowserPageContent::update() {
    // It goes as soon as the tab starts loading, before it has an address.
    newTabPlace_.set_visible(tab_->isNewTab() && !tab_->isLoading.get());
    host_.update();
}

}  // namespace orvo
