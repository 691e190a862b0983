#pragma once

#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include "core/DownloadItem.h"

namespace orvo {

// One download in the downloads list: its name, a status line (a progress
// bar while running, else how it ended) and a cancel or reveal button. It
// follows the item live. Only the downloads button uses it.
class DownloadRow : public Gtk::Box {
  public:
    explicit DownloadRow(std::shared_ptr<DownloadItem> item);

    const std::shared_ptr<DownloadItem>& item() const { return item_; }

    // The parts whose state follows the item; a part that is not shown
    // for the item's state is hidden.
    const Gtk::Label& nameLabel() const { return name_; }
    const Gtk::ProgressBar& progressBar() const { return progress_; }
    const Gtk::Label& statusLabel() const { return status_; }
    Gtk::Button& cancelButton() { return cancel_; }
    Gtk::Button& revealButton() { return reveal_; }

  private:
    void update();

    std::shared_ptr<DownloadItem> item_;
    Gtk::Image icon_;
    Gtk::Box lines_;
    Gtk::Label name_;
    Gtk::ProgressBar progress_;
    Gtk::Label status_;
    Gtk::Box spacer_;
    Gtk::Button cancel_;
    Gtk::Button reveal_;
};

}  // namespace orvo
