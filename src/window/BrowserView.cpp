#include "window/BrowserView.h"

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
    store_.signalChanged().connect(sigc::mem_fun(*this, &BrowserView::update));
    update();
}

BrowserView::~BrowserView() {
    detach();
}

void BrowserView::update() {
    auto active = store_.active();
    if (active == shown_)
        return;
    detach();
    shown_ = std::move(active);
    if (!shown_)
        return;
    Gtk::Widget& page = shown_->webView().widget();
    page.set_hexpand(true);
    page.set_vexpand(true);
    append(page);
}

void BrowserView::detach() {
    if (shown_ && shown_->webView().widget().get_parent() == this)
        remove(shown_->webView().widget());
    shown_.reset();
}

}  // namespace orvo
