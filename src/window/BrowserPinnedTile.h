#pragma once

#include <memory>

#include <gtkmm/widget.h>

#include "core/BrowserStore.h"
#include "core/BrowserTab.h"
#include "window/BrowserSiteBadge.h"

namespace orvo {

// One tile of the pinned grid: the tab's site badge on a light rounded tile,
// white while the tab is selected. No title, ring, close button or hover
// look; a click selects the tab.
class BrowserPinnedTile : public Gtk::Widget {
  public:
    static constexpr int badgeSize = 18;
    // The narrowest a grid cell may be; the badge is clipped below its size.
    static constexpr int minimumWidth = 10;

    BrowserPinnedTile(BrowserStore& store, const BrowserStore::TabPtr& tab, bool active);
    ~BrowserPinnedTile() override;

    void setActive(bool active);
    bool active() const { return active_; }
    BrowserStore::TabPtr tab() const { return tab_.lock(); }
    BrowserSiteBadge& badge() { return badge_; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    void update();

    BrowserStore& store_;
    std::weak_ptr<BrowserTab> tab_;
    bool active_;
    BrowserSiteBadge badge_;
};

}  // namespace orvo
