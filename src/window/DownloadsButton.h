#pragma once

#include <unordered_map>
#include <vector>

#include <gdkmm/surface.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include "core/DownloadStore.h"
#include "platform/Uuid.h"

namespace orvo {

class DownloadRing;
class DownloadRow;

// The top bar's downloads button: an arrow with a progress ring while
// something downloads, opening a list of every download below it. It takes
// no space while the list of downloads is empty.
class DownloadsButton : public Gtk::Widget {
  public:
    static constexpr int size = 32;
    static constexpr int listWidth = 340;

    explicit DownloadsButton(DownloadStore& downloads);
    ~DownloadsButton() override;
    DownloadsButton(const DownloadsButton&) = delete;
    DownloadsButton& operator=(const DownloadsButton&) = delete;

    // Whether the list is shown.
    bool isOpen() const;
    void setOpen(bool open);

    // The parts, for the window and for checking what is shown.
    Gtk::MenuButton& button() { return *button_; }
    Gtk::Popover& popover() { return *popover_; }
    const DownloadRing& ring() const { return *ring_; }
    // The rows in the order shown.
    std::vector<DownloadRow*> rows() const;
    Gtk::ScrolledWindow& scroller() { return *scroller_; }
    Gtk::Button& clearButton() { return *clear_; }
    Gtk::Box& listContent() { return *content_; }

  protected:
    void on_map() override;
    void on_unmap() override;

  private:
    void update();
    void updateRows();
    void updateRing();
    void watchItems();
    // Caps the list's height so the popover ends above the window's bottom
    // edge; the rows scroll beyond that.
    void fitToWindow();

    DownloadStore& downloads_;
    void release();

    sigc::connection storeChanged_;
    Gtk::MenuButton* button_ = nullptr;
    DownloadRing* ring_ = nullptr;
    Gtk::Popover* popover_ = nullptr;
    Gtk::Box* content_ = nullptr;
    Gtk::ScrolledWindow* scroller_ = nullptr;
    Gtk::Box* rowsBox_ = nullptr;
    Gtk::Separator* divider_ = nullptr;
    Gtk::Button* clear_ = nullptr;
    std::unordered_map<Uuid, DownloadRow*> rowsByID_;
    std::vector<sigc::connection> itemConnections_;
    Glib::RefPtr<Gdk::Surface> watchedSurface_;
    sigc::connection surfaceHeight_;
    sigc::connection pendingFit_;
};

}  // namespace orvo
