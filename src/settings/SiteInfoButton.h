#pragma once

#include <array>
#include <optional>
#include <string>

#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "core/SitePermissions.h"
#include "platform/WeakToken.h"

namespace orvo {

// The round button at the start of the resting notch: its symbol says whether
// the page came over a secure connection, and a click opens a popover about
// the site with its connection, the tracker protection, the camera and
// microphone choices and the clearing of the site's data.
class SiteInfoButton : public Gtk::Widget {
  public:
    static constexpr const char* clearTitle = "Clear Cookies and Site Data";
    static constexpr const char* clearedTitle = "Cleared";
    // The setting the tracker line follows; absent counts as on.
    static constexpr const char* blockTrackersKey = "blockTrackers";

    // `permissions` are the choices of the button's window; both it and the
    // tabs given later outlive the button's use of them.
    explicit SiteInfoButton(SitePermissions& permissions);
    ~SiteInfoButton() override;

    // Describes this tab from now on.
    void setTab(BrowserStore::TabPtr tab);

    // The host as the page's address has it: choices and clearing use it.
    static std::string siteHost(const BrowserTab& tab);
    // The host as shown: without a leading "www.".
    static std::string shownHost(std::string_view host);

    // The parts, as they stand.
    Gtk::Button& button() { return button_; }
    Gtk::Image& symbol() { return symbol_; }
    Gtk::Popover& popover() { return popover_; }
    Gtk::Label& hostLabel() { return host_; }
    Gtk::Label& connectionLabel() { return connectionText_; }
    Gtk::Widget& trackerLine() { return tracker_; }
    // The Ask, Allow and Block segments of a kind's row.
    Gtk::ToggleButton& segment(SitePermissions::Kind kind, SitePermissions::Choice choice);
    Gtk::Button& clearButton() { return clear_; }
    const std::string& accessibleLabel() const { return accessibleLabel_; }

  protected:
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    struct KindRow {
        Gtk::Box row{Gtk::Orientation::HORIZONTAL};
        Gtk::Image symbol;
        Gtk::Label title;
        Gtk::Box spacer;
        Gtk::Box segments{Gtk::Orientation::HORIZONTAL};
        std::array<Gtk::ToggleButton, 3> choices;
    };

    void buildPanel();
    void buildKindRow(SitePermissions::Kind kind);
    void update();
    void toggle();
    void choose(SitePermissions::Kind kind, SitePermissions::Choice choice);
    void clearSiteData();
    // On the pages of the host cleared last: offers the clear again once
    // the site has stored data since.
    void lookAtStoredData();

    SitePermissions& permissions_;
    BrowserStore::TabPtr tab_;
    sigc::connection tabChanged_;
    sigc::connection permissionsChanged_;
    // The tracker setting as last read, and its follower.
    bool blocking_ = true;
    sigc::connection blockingChanged_;
    // The host whose data was cleared last and has stored nothing since as
    // far as the last look found; the clear button reads "Cleared" only on
    // that host's pages.
    std::optional<std::string> clearedHost_;
    // Counts the looks at the stored data and the clears, so that only the
    // answer to the latest counts.
    unsigned dataLookups_ = 0;
    std::string accessibleLabel_;

    Gtk::Button button_;
    Gtk::Image symbol_;
    Gtk::Popover popover_;
    Gtk::Box panel_{Gtk::Orientation::VERTICAL, 14};
    Gtk::Box header_{Gtk::Orientation::VERTICAL, 4};
    Gtk::Label host_;
    Gtk::Box connection_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Image connectionSymbol_;
    Gtk::Label connectionText_;
    Gtk::Separator trackerDivider_;
    Gtk::Box tracker_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Image trackerSymbol_;
    Gtk::Box trackerText_{Gtk::Orientation::VERTICAL, 2};
    Gtk::Label trackerTitle_{"Tracker protection is on"};
    Gtk::Label trackerDetail_{"Well-known third-party trackers can't load here."};
    Gtk::Separator permissionsDivider_;
    Gtk::Label permissionsCaption_{"PERMISSIONS"};
    std::array<KindRow, 2> kinds_;
    Gtk::Separator clearDivider_;
    Gtk::Box clearRow_{Gtk::Orientation::HORIZONTAL};
    Gtk::Button clear_;
    // Declared last: expires first, so a clear that finishes after the
    // button has gone leaves it alone.
    WeakToken<SiteInfoButton> life_{this};
};

}  // namespace orvo
