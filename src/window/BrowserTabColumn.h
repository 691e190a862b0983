#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "core/BrowserStore.h"
#include "core/Profile.h"
#include "window/BrowserPinnedGrid.h"
#include "kit/WindowState.h"

namespace orvo {

class BrowserPinnedTile;
class BrowserTabRow;
class GroupHeader;

// The column of tabs at the left of a browser window: the new-tab button,
// the grid of pinned tabs, "TODAY", the groups with their rows, the rows
// outside any group, the profile switcher's place and the narrow toggle.
//
// It keeps no state of its own beyond its views: everything follows from
// the store and the window's `narrow` state. Rows, tiles and group headers
// are kept per tab or group id, so a change of order or membership moves
// the existing views instead of making new ones.
//
// The window view fixes the column's width; the column asks for none and is
// clipped while that width springs narrower than its content.
class BrowserTabColumn : public Gtk::Widget {
  public:
    static constexpr int pinnedColumns = 4;
    static constexpr int groupedIndent = 10;
    static constexpr int listSpacing = 2;

    BrowserTabColumn(BrowserStore& store,
                     WindowState& state,
                     std::function<void(const Profile&)> switchProfile);
    ~BrowserTabColumn() override;

    // Handed on unchanged to the profile switcher.
    const std::function<void(const Profile&)> switchProfile;

    // The column's parts, as they stand.
    Gtk::Button& newTabButton() { return newTab_; }
    BrowserPinnedGrid& pinnedGrid() { return grid_; }
    Gtk::Label& todayCaption() { return today_; }
    Gtk::Label& ungroupedCaption() { return ungroupedCaption_; }
    Gtk::ScrolledWindow& scroller() { return scroller_; }
    // The stack of group headers and rows inside the scroll view.
    Gtk::Box& list() { return list_; }
    // Where the profile switcher stands; none in a private window.
    Gtk::Box* profileSwitcherPlace() { return switcherPlace_.get(); }
    Gtk::Button& narrowToggle() { return narrowToggle_; }

    // The row, tile or group header shown for an id, or none.
    BrowserTabRow* row(const Uuid& tab) const;
    // Whether some listed tabs have no row yet. A column opened on many tabs
    // makes before its first frame only the rows that can show at once, and
    // the rest in small batches after it.
    bool rowsPending() const { return rowsPending_; }
    BrowserPinnedTile* tile(const Uuid& tab) const;
    GroupHeader* header(const Uuid& group) const;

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
    // What the rows, tiles and headers are placed by.
    struct Arrangement {
        struct Tab {
            Uuid id;
            bool pinned = false;
            std::optional<Uuid> group;
            bool operator==(const Tab&) const = default;
        };
        std::vector<Tab> tabs;
        std::vector<std::pair<Uuid, bool>> groups;  // id, collapsed
        std::optional<Uuid> active;
        bool narrow = false;
        bool operator==(const Arrangement&) const = default;
    };

    Arrangement arrangement() const;
    void buildNewTabButton();
    void buildNarrowToggle();
    // Brings every part in line with the store and the narrow state.
    void update();
    void updateNarrow();
    void updateList(bool narrow);
    void updateTiles(bool narrow);
    // Moves the keys from the list's row or header that holds them to the
    // next shown one `step` away; false when there is none to go to.
    bool stepFocus(int step);
    // Shows the tab's row or tile as selected or not.
    void markActive(const std::optional<Uuid>& tab, bool active);
    // The tab's row, made if the row budget allows; none if it must wait.
    BrowserTabRow* rowFor(const BrowserStore::TabPtr& tab, bool narrow, bool shown);
    void onFirstFrame();
    void makeRowsInBatches();
    // Scrolls the list so that the selected tab's row shows whole, once that
    // row has its place; see `revealing_`. Runs at the start of a frame,
    // with the rows where the last layout put them.
    void revealSelected();
    GroupHeader& headerFor(const BrowserStore::TabGroup& group, bool narrow);
    int contentMinimumWidth() const;

    BrowserStore& store_;
    WindowState& state_;

    Gtk::Box content_{Gtk::Orientation::VERTICAL, 4};
    Gtk::Button newTab_;
    Gtk::Box newTabLabel_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Image plus_;
    Gtk::Label newTabTitle_{"New tab"};
    Gtk::Label newTabKey_{"Ctrl+T"};
    BrowserPinnedGrid grid_;
    Gtk::Label today_{"TODAY"};
    Gtk::ScrolledWindow scroller_;
    Gtk::Box list_{Gtk::Orientation::VERTICAL, listSpacing};
    Gtk::Label ungroupedCaption_{"UNGROUPED"};
    std::unique_ptr<Gtk::Box> switcherPlace_;
    Gtk::Button narrowToggle_;
    Gtk::Box narrowLabel_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Image narrowSymbol_;
    Gtk::Label narrowText_{"Narrow tabs"};

    std::unordered_map<Uuid, std::unique_ptr<BrowserTabRow>> rows_;
    std::unordered_map<Uuid, std::unique_ptr<BrowserPinnedTile>> tiles_;
    std::unordered_map<Uuid, std::unique_ptr<GroupHeader>> headers_;
    bool shownNarrow_ = false;
    // How many more rows updateList may make; unlimited once every row made
    // after the first frame. Before that frame only shown rows count.
    std::size_t rowBudget_;
    bool firstFrameSeen_ = false;
    bool rowsPending_ = false;
    guint firstFrame_ = 0;
    sigc::connection batches_;
    // As last placed; none before the first update.
    std::optional<Arrangement> arranged_;
    // The selected tab whose row the list still has to scroll to. Set when
    // the selection changes, and kept until the row has been laid out (a
    // row that has just been made has no place before the next layout, and
    // a long list makes its rows in batches); the user's own scrolling in
    // between selections is left alone.
    std::optional<Uuid> revealing_;
    // Whether the rows have been laid out since the column last changed.
    bool revealLaidOut_ = false;
    guint revealTick_ = 0;
};

}  // namespace orvo
