#pragma once

#include <string>

#include <gtkmm/widget.h>

#include "core/FaviconStore.h"
#include "kit/ResampledTexture.h"
#include "kit/SiteIcon.h"

namespace orvo {

// The small square picture of a site in the tab views: the tab's own icon
// stretched to a rounded square, else the shared site icon (the stored icon
// of the host or its letter badge).
class BrowserSiteBadge : public Gtk::Widget {
  public:
    BrowserSiteBadge(std::string host, FaviconStore::Image icon, int size, FaviconStore& store);
    ~BrowserSiteBadge() override;

    void setHost(std::string host);
    void setIcon(FaviconStore::Image icon);

    const std::string& host() const { return siteIcon_.host(); }
    const FaviconStore::Image& icon() const { return icon_; }
    int size() const { return size_; }
    // Whether the shared site icon is drawn, for want of an icon of the tab.
    bool showsSiteIcon() const { return !icon_; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    int size_;
    FaviconStore::Image icon_;
    SiteIcon siteIcon_;
    // The icon resampled to the square's pixels.
    ResampledTexture stretched_;
};

}  // namespace orvo
