#pragma once

#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/popover.h>

#include "core/BrowserStore.h"
#include "kit/BrowserChromeButton.h"

namespace orvo {

class BrowserRewindView;
class BrowserTab;

// Back, forward and reload (stop while loading) for the window's active
// tab. The buttons follow whichever tab is active and redraw when it
// publishes its history flags, its loading state or its address. The
// pointer coming onto the back button opens the rewind view of today's
// visits in a dark popover below it, when there are any. The popover leaves
// the keys where they are; Escape or a click elsewhere closes it, and a
// click on Back goes back whether the popover shows or not.
class BrowserNavButtons : public Gtk::Box {
  public:
    static constexpr int spacing = 2;

    explicit BrowserNavButtons(BrowserStore& store);
    ~BrowserNavButtons() override;

    BrowserChromeButton& backButton() { return back_; }
    BrowserChromeButton& forwardButton() { return forward_; }
    BrowserChromeButton& reloadButton() { return reload_; }

    // The tab the buttons show and act on; none without an active tab.
    std::shared_ptr<BrowserTab> tab() const { return tab_.lock(); }

    bool rewindOpen() const { return rewind_ && rewind_->get_visible(); }
    // The rewind view while its popover is open.
    BrowserRewindView* rewindView() const { return rewindView_; }

  private:
    void follow();
    void update();
    // The pointer may have come onto the back button: opens the panel if it
    // really has, once each time it comes.
    void pointerMayHaveCome();
    void openRewind();
    // Closes the open panel by a rule of ours (Escape, a visit picked).
    void dismissRewind();
    void closeRewind();
    // The panel closed for a press on Back that GDK took: the release that
    // follows on Back clicks it.
    void awaitBackRelease();
    void stopAwaitingBackRelease();
    // Takes the popover and the view in it down, if they are there.
    void dropRewind();
    // Whether the pointer is on the back button now, asked of the display.
    bool pointerOnBack();

    BrowserStore& store_;
    std::weak_ptr<BrowserTab> tab_;
    sigc::connection tabChanged_;
    BrowserChromeButton back_;
    BrowserChromeButton forward_;
    BrowserChromeButton reload_;
    // Built each time the panel opens, popover and view, so nothing of it
    // outlives one showing; the view belongs to the popover.
    std::unique_ptr<Gtk::Popover> rewind_;
    BrowserRewindView* rewindView_ = nullptr;
    // The panel is closing by a rule of ours.
    bool dismissing_ = false;
    // While a release on Back is awaited: the hook that watches for it and
    // the window's surface it watches.
    gulong backReleaseHook_ = 0;
    GdkSurface* awaitedSurface_ = nullptr;
    // The panel has opened (or had nothing to show) since the pointer last
    // came onto the back button.
    bool pointerCame_ = false;
};

}  // namespace orvo
