#include "window/BrowserView.h"

#include <algorithm>

#include "core/BrowserTab.h"

namespace orvo {

BrowserView::BrowserView(BrowserStore& store,
                         std::function<void()> openPrivateWindow,
                         std::function<void(const Profile&)> switchProfile)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      openPrivateWindow(std::move(openPrivateWindow)),
      switchProfile(std::move(switchProfile)),
      store_(store) {
    set_hexpand(true);
    set_vexpand(true);
    add_css_class("browser-view");
    pages_.set_hexpand(true);
    pages_.set_vexpand(true);
    pages_.set_transition_type(Gtk::StackTransitionType::NONE);
    append(pages_);
    store_.signalChanged().connect(sigc::mem_fun(*this, &BrowserView::update));
    update();
}

BrowserView::~BrowserView() {
    removeAll();
}

void BrowserView::update() {
    const auto& tabs = store_.tabs.get();
    // Take out the pages of tabs the store no longer has.
    for (auto it = hosted_.begin(); it != hosted_.end();) {
        if (std::find(tabs.begin(), tabs.end(), *it) == tabs.end()) {
            pages_.remove((*it)->webView().widget());
            it = hosted_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& tab : tabs) {
        if (std::find(hosted_.begin(), hosted_.end(), tab) != hosted_.end())
            continue;
        Gtk::Widget& page = tab->webView().widget();
        page.set_hexpand(true);
        page.set_vexpand(true);
        pages_.add(page);
        hosted_.push_back(tab);
    }
    shown_ = store_.active();
    if (shown_)
        pages_.set_visible_child(shown_->webView().widget());
}

void BrowserView::removeAll() {
    for (const auto& tab : hosted_)
        pages_.remove(tab->webView().widget());
    hosted_.clear();
    shown_.reset();
}

}  // namespace orvo
