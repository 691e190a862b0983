#pragma once

#include <memory>

#include <gtkmm/box.h>

#include "core/BrowserStore.h"
#include "kit/BrowserChromeButton.h"

namespace orvo {

class BrowserTab;

// Back, forward and reload (stop while loading) for the window's active
// tab. The buttons follow whichever tab is active and redraw when it
// publishes its history flags, its loading state or its address.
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

  private:
    void follow();
    void update();

    BrowserStore& store_;
    std::weak_ptr<BrowserTab> tab_;
    sigc::connection tabChanged_;
    BrowserChromeButton back_;
    BrowserChromeButton forward_;
    BrowserChromeButton reload_;
};

}  // namespace orvo
