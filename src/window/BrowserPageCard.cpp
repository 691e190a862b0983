#include "window/BrowserPageCard.h"

#include "core/BookmarkStore.h"
#include "core/BrowserTab.h"
#include "core/OrvoWebView.h"
#include "library/LibraryView.h"
#include "notch/BrowserFindBar.h"
#include "window/BrowserPageContent.h"
#include "window/BrowserSplitPages.h"
#include "window/PageCardFrame.h"
#include "window/SplitPane.h"

namespace orvo {

BrowserPageCard::BrowserPageCard(BrowserStore& store,
                                 Published<bool>& findOpen,
                                 std::function<void(const std::string&)> onAsk)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      store_(store),
      findOpen_(findOpen),
      onAsk_(std::move(onAsk)),
      parking_(store),
      newTabPages_(store, onAsk_) {
    set_hexpand(true);
    set_vexpand(true);
    append(parking_);
    storeChanged_ = store_.signalChanged().connect([this] { update(); });
    findOpen_.signalChanged().connect(sigc::track_obj([this] { updateFindBar(); }, *this));
    update();
}

BrowserPageCard::~BrowserPageCard() {
    storeChanged_.disconnect();
    clear();
    findBar_.reset();
}

void BrowserPageCard::update() {
    // The parking learns of new and dropped tabs before any page asks for
    // a web view, whichever of the store's signals came first.
    parking_.sync();
    replaced_ = false;
    if (store_.librarySection.get())
        showLibrary();
    else if (auto pair = store_.splitTabs())
        showSplit(*pair);
    else
        showSingle(store_.active());
    updateFindBar();
    if (replaced_)
        shownChanged_.emit();
}

Gtk::Widget* BrowserPageCard::keyTarget() {
    if (library_)
        return &library_->searchField();
    if (single_)
        return single_->keyTarget();
    if (auto tab = store_.active(); split_ && tab) {
        // The pane of the selected tab: its page, or its new-tab page's field.
        for (SplitPane* pane : {&split_->left(), &split_->right()})
            if (pane->content().tab() == tab)
                return pane->content().keyTarget();
    }
    return nullptr;
}

bool BrowserPageCard::stillShows(const Gtk::Widget& focus) const {
    const auto within = [&focus](const Gtk::Widget* widget) {
        return widget && (&focus == widget || focus.is_ancestor(const_cast<Gtk::Widget&>(*widget)));
    };
    if (within(leavingFindBar_.get()))
        return false;
    if (single_ && single_->isLeaving(focus))
        return false;
    if (split_)
        for (SplitPane* pane : {&split_->left(), &split_->right()})
            if (pane->content().isLeaving(focus))
                return false;
    return within(frame_.get()) || within(split_.get());
}

void BrowserPageCard::clear() {
    // The open find bar outlives the card it sits in; a closing one goes
    // with it.
    dropLeavingFindBar();
    if (findBar_ && frame_)
        frame_->removeLayer(*findBar_);
    if (split_) {
        remove(*split_);
        split_.reset();
    }
    if (frame_) {
        frame_->setContent(nullptr);
        single_.reset();
        // The new-tab page leaves the frame's layer before the frame goes.
        newTabPages_.setFrame(nullptr);
        remove(*frame_);
        frame_.reset();
    }
    single_.reset();
    library_.reset();
}

void BrowserPageCard::updateFindBar() {
    const bool shown = findOpen_.get() && shows_ == Shows::single && single_ && frame_;
    if (!shown) {
        dropFindBar();
        return;
    }
    if (!findBar_) {
        findBar_ = std::make_unique<BrowserFindBar>(single_->tab(), [this] { findOpen_.update(false); });
        findBar_->set_margin(12);
        frame_->addLayer(*findBar_);
        findBar_->enter();
        return;
    }
    findBar_->setTab(single_->tab());
    if (!findBar_->get_parent())
        frame_->addLayer(*findBar_);
}

void BrowserPageCard::dropFindBar() {
    if (!findBar_)
        return;
    if (!findBar_->get_parent()) {
        findBar_.reset();
    } else {
        dropLeavingFindBar();
        leavingFindBar_ = std::move(findBar_);
        BrowserFindBar* leaving = leavingFindBar_.get();
        leavingFindBar_->leave([this, leaving] {
            // Not from inside the spring that reports the end.
            Glib::signal_idle().connect_once(sigc::track_obj(
                [this, leaving] {
                    if (leavingFindBar_.get() == leaving)
                        dropLeavingFindBar();
                },
                *this));
        });
    }
}

void BrowserPageCard::dropLeavingFindBar() {
    if (!leavingFindBar_)
        return;
    if (frame_)
        frame_->removeLayer(*leavingFindBar_);
    leavingFindBar_.reset();
}

void BrowserPageCard::showLibrary() {
    if (shows_ == Shows::library && frame_)
        return;
    clear();
    replaced_ = true;
    shows_ = Shows::library;
    // A fresh view each time the library opens: its search text and
    // clearing choice start empty. It paints its own ground.
    frame_ = std::make_unique<PageCardFrame>(false);
    library_ = std::make_unique<LibraryView>(store_, store_.bookmarks());
    frame_->setContent(library_.get());
    prepend(*frame_);
}

void BrowserPageCard::showSplit(const std::array<BrowserStore::TabPtr, 2>& pair) {
    if (shows_ == Shows::split && split_ && split_->pair() == pair)
        return;
    clear();
    replaced_ = true;
    shows_ = Shows::split;
    split_ = std::make_unique<BrowserSplitPages>(store_, pair, onAsk_, parking_);
    prepend(*split_);
}

void BrowserPageCard::showSingle(const BrowserStore::TabPtr& tab) {
    // Keyed by the tab: another tab gets a new page content, not this one
    // updated, in the same frame.
    const bool sameTab = single_ ? single_->tab() == tab : !tab;
    if (shows_ == Shows::single && frame_ && sameTab)
        return;
    if (shows_ == Shows::single && frame_) {
        // The card's frame and the open find bar in it stay for the next
        // tab; a closing bar goes with the page it was closed over.
        dropLeavingFindBar();
    } else {
        clear();
        shows_ = Shows::single;
        frame_ = std::make_unique<PageCardFrame>();
        prepend(*frame_);
        newTabPages_.setFrame(frame_.get());
    }
    // The next content is made before the one it replaces goes, so a
    // new-tab page that both show passes from one to the other and stays
    // on screen.
    replaced_ = true;
    auto next = tab ? std::make_unique<BrowserPageContent>(store_, tab, parking_, newTabPages_) : nullptr;
    if (next)
        next->setFillsCard();
    frame_->setContent(next.get());
    single_ = std::move(next);
}

}  // namespace orvo
