#pragma once

#include <string>
#include <string_view>

#include <gtkmm/widget.h>

#include "core/FaviconStore.h"
#include "kit/ResampledTexture.h"
#include "platform/Color.h"

namespace orvo {

// A site's icon at a given size, or, while the store knows none, a badge with
// the host's first character on the host's colour. It redraws when the
// store's icon of its host changes, and for no other host.
class SiteIcon : public Gtk::Widget {
  public:
    // What the badge shows for a host as the caller has it: its first
    // character upper-cased ("+" for the empty host) on `SiteColor::of(host)`.
    struct Badge {
        std::string letter;
        Color color;
    };
    static Badge badge(std::string_view host);

    SiteIcon(std::string host, int size, bool round, FaviconStore& store);

    void setHost(std::string host);
    const std::string& host() const { return host_; }
    // The icon drawn, or none while the badge is drawn.
    const FaviconStore::Image& image() const { return image_; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    void update();
    // Watches the store's icon of the current host.
    void watch();
    const FaviconStore::Image& scaledImage(int width, int height);

    std::string host_;
    int size_;
    bool round_;
    FaviconStore& store_;
    sigc::connection watching_;
    FaviconStore::Image image_;
    // The image reduced to the pixels it covers.
    ResampledTexture scaled_;
};

}  // namespace orvo
