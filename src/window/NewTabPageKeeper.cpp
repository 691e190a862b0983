/*
 * Keeps one new tab page and moves it between the overlays that ask for it. The page is made on
 * the first show and kept while hidden. With a frame set, it stays a layer of that frame and only
 * its visibility changes; without one, it is added to the current overlay itself.
 */
#include "window/NewTabPageKeeper.h"

#include "window/BrowserNewTabPage.h"
#include "window/PageCardFrame.h"

namespace orvo {

NewTabPageKeeper::NewTabPageKeeper(BrowserStore& store, std::function<void(const std::string&)> onAsk)
    : store_(store), onAsk_(std::move(onAsk)) {}

NewTabPageKeeper::~NewTabPageKeeper() {
    if (page_)
        detach();
}

BrowserNewTabPage& NewTabPageKeeper::show(Gtk::Overlay& over) {
    if (!page_)
        page_ = std::make_unique<BrowserNewTabPage>(store_, onAsk_);
    if (over_ == &over)
        return *page_;
    // Only a direct move between overlays needs a reset here, since hiding has already done it.
    const bool handedOn = over_ != nullptr;
    if (handedOn)
        page_->reset();
    over_ = &over;
    place();
    return *page_;
}

void NewTabPageKeeper::hide(Gtk::Overlay& over) {
    // A late hide from an overlay that has lost the page must not take it from the new one.
    if (over_ != &over)
        return;
    over_ = nullptr;
    page_->reset();
    place();
}

BrowserNewTabPage* NewTabPageKeeper::shownOver(const Gtk::Overlay& over) const {
    return over_ == &over ? page_.get() : nullptr;
}

void NewTabPageKeeper::setFrame(PageCardFrame* frame) {
    if (frame == frame_)
        return;
    // This must precede the change of frame_, while the old frame can still be asked.
    if (page_ && frame_ && frame_->holdsLayer(*page_))
        detach();
    frame_ = frame;
    place();
}

void NewTabPageKeeper::place() {
    if (!page_)
        return;
    if (frame_) {
        page_->set_visible(over_ != nullptr);
        if (!frame_->holdsLayer(*page_)) {
            detach();
            // Under the find bar and any other layer, as over the content.
            frame_->addBottomLayer(*page_);
        }
        return;
    }
    if (over_ && page_->get_parent() == over_)
        return;
    detach();
    // Undoes the hiding a frame may have left behind.
    page_->set_visible(true);
    if (over_)
        over_->add_overlay(*page_);
}

void NewTabPageKeeper::detach() {
    if (auto* overlay = dynamic_cast<Gtk::Overlay*>(page_->get_parent()))
        overlay->remove_overlay(*page_);
}

}  // namespace orvo
