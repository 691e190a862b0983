#pragma once

#include <memory>

#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>

#include "core/DownloadItem.h"

namespace orvo {

// The progress ring of the downloads button: an arc from the top, clockwise,
// as long as the item's fraction (never shorter than a twentieth of the
// circle, so a download without progress yet still shows), in 26 by 26
// points. Draws nothing without an item. Only the downloads button uses it.
class DownloadRing : public Gtk::Widget {
  public:
    static constexpr int size = 26;
    static constexpr double lineWidth = 2;
    static constexpr double shortestArc = 0.05;

    DownloadRing();

    // The item whose progress is drawn; none hides the ring.
    void setItem(std::shared_ptr<DownloadItem> item);
    const std::shared_ptr<DownloadItem>& item() const { return item_; }

  protected:
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    std::shared_ptr<DownloadItem> item_;
    sigc::connection itemChanged_;
};

}  // namespace orvo
