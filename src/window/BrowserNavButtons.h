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
// pointer entering the back button opens the rewind view of today's visits
// in a dark popover below it, when there are any.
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

    bool rewindOpen() const { return rewind_.get_visible(); }
    // The rewind view while its popover is open.
    BrowserRewindView* rewindView() const { return rewindView_.get(); }

  private:
    void follow();
    void update();
    void openRewind();
    void closeRewind();

    BrowserStore& store_;
    std::weak_ptr<BrowserTab> tab_;
    sigc::connection tabChanged_;
    BrowserChromeButton back_;
    BrowserChromeButton forward_;
    BrowserChromeButton reload_;
    Gtk::Popover rewind_;
    // Built each time the popover opens, so nothing of it outlives one
    // showing.
    std::unique_ptr<BrowserRewindView> rewindView_;
};

}  // namespace orvo
