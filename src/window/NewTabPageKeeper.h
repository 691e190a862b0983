#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtkmm/overlay.h>

#include "core/BrowserStore.h"

namespace orvo {

class BrowserNewTabPage;
class PageCardFrame;

// Keeps the one new-tab page of a page card (or of a side-by-side pane) and
// shows it over whichever page content asks for it, so the page is made once
// rather than for every new tab. A page shown for another content than
// before is emptied of what was typed into it, so the next tab finds it as a
// freshly made one.
//
// Given the card's frame, the page lives in a layer of that frame and is
// only shown and hidden there, so it stays realized from tab to tab (moving
// it between contents would undo that); without one it goes into the stack
// of the content it shows over.
class NewTabPageKeeper {
  public:
    NewTabPageKeeper(BrowserStore& store, std::function<void(const std::string&)> onAsk);
    ~NewTabPageKeeper();
    NewTabPageKeeper(const NewTabPageKeeper&) = delete;
    NewTabPageKeeper& operator=(const NewTabPageKeeper&) = delete;

    // Shows the page over the content whose stack is `over`. A page that
    // showed for another content until now passes to this one without
    // leaving the screen: emptied, its field takes the keys again.
    BrowserNewTabPage& show(Gtk::Overlay& over);
    // The content of `over` no longer shows the page; nothing when the page
    // has passed to another content since.
    void hide(Gtk::Overlay& over);
    // The page while it shows over `over`, else none.
    BrowserNewTabPage* shownOver(const Gtk::Overlay& over) const;
    // The frame whose layer holds the page from now on; none before that
    // frame goes.
    void setFrame(PageCardFrame* frame);

  private:
    // Puts the page where it belongs now: in the frame's layer, shown or
    // hidden, else over the content it shows for, else nowhere.
    void place();
    void detach();

    BrowserStore& store_;
    const std::function<void(const std::string&)> onAsk_;
    std::unique_ptr<BrowserNewTabPage> page_;
    PageCardFrame* frame_ = nullptr;
    // The stack of the content the page shows for; none while hidden.
    Gtk::Overlay* over_ = nullptr;
};

}  // namespace orvo
