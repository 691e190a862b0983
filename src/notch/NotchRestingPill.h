#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "core/BrowserTab.h"
#include "kit/BrowserLoadingDots.h"
#include "kit/DotFaceView.h"
#include "kit/SettledBox.h"
#include "kit/DrawnSymbol.h"

namespace orvo {

// The notch at rest: where the active tab is (host and path), the reader
// and bookmark toggles, the assistant's face, and the load's travelling
// dots along its lower edge. A click outside its buttons asks to open the
// command bar. The address is a button of its own, named after it, so the
// keys reach it with Tab and open the command bar with Return or Space.
class NotchRestingPill : public Gtk::Overlay {
  public:
    static constexpr int height = 42;
    static constexpr int dotCount = 60;
    static constexpr const char* newTabText = "Search, type a site, or ask Tavvi";

    NotchRestingPill(BrowserStore& store, std::function<void()> onOpen);
    ~NotchRestingPill() override;

    // Follows this tab from now on.
    void setTab(BrowserStore::TabPtr tab);

    // The address as shown: the host without "www." then the path, or the
    // new-tab text.
    std::string addressText() const;
    // What assistive technologies read for the address button.
    const std::string& accessibleLabel() const { return accessibleLabel_; }
    Gtk::Button& addressButton() { return addressButton_; }
    // Where the site information button stands, at the start of the row.
    Gtk::Box& siteInfoPlace() { return siteInfoPlace_; }
    Gtk::Button& readerButton() { return reader_; }
    const DrawnSymbol& readerIcon() const { return readerIcon_; }
    Gtk::Button& bookmarkButton() { return bookmark_; }
    const BrowserLoadingDots* loadingDots() const { return dots_.get(); }
    const DotFaceView& face() const { return face_; }

    // The host as the pill shows it and the markup of the address run.
    static std::string shownHost(const BrowserTab& tab);
    static std::string addressMarkup(const BrowserTab& tab);

  private:
    void update();
    void updateButtons();
    void updateDots();
    bool isReading() const;

    BrowserStore& store_;
    std::function<void()> onOpen_;
    BrowserStore::TabPtr tab_;
    sigc::connection tabChanged_;
    sigc::connection readerChanged_;
    sigc::connection bookmarksChanged_;

    SettledBox row_{Gtk::Orientation::HORIZONTAL};
    // The site information button's place, at the start of the row.
    Gtk::Box siteInfoPlace_;
    Gtk::Button addressButton_;
    Gtk::Label address_;
    Gtk::Box spacer_;
    Gtk::Button reader_;
    DrawnSymbol readerIcon_{DrawnSymbol::Shape::bookOpen, 15};
    Gtk::Button bookmark_;
    Gtk::Image bookmarkIcon_;
    DotFaceView face_;
    std::unique_ptr<BrowserLoadingDots> dots_;
    std::string accessibleLabel_;
};

}  // namespace orvo
