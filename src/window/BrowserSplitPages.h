#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "window/SplitLayout.h"
#include "window/SplitPane.h"

namespace orvo {

class WebViewParking;

// Two tabs side by side, each in a card of its own, with a divider between
// them that the user drags to share the width. The left pane's share starts
// at one half for every new view and lives as long as the view.
class BrowserSplitPages : public Gtk::Widget {
  public:
    static constexpr double dragThreshold = 10;
    static constexpr const char* dividerLabel = "Resize the two pages";

    // `pair` as the store's splitTabs() gives it: the first tab on the left.
    BrowserSplitPages(BrowserStore& store,
                      std::array<BrowserStore::TabPtr, 2> pair,
                      std::function<void(const std::string&)> onAsk,
                      WebViewParking& parking);
    ~BrowserSplitPages() override;

    // One pane for a tab; `isSecond` for the right one.
    std::unique_ptr<SplitPane> pane(BrowserStore::TabPtr tab, bool isSecond);

    double fraction() const { return fraction_; }
    const std::array<BrowserStore::TabPtr, 2>& pair() const { return pair_; }
    SplitPane& left() { return *left_; }
    SplitPane& right() { return *right_; }
    Gtk::Widget& divider() { return divider_; }
    // The layout of the last allocation.
    const SplitLayout& layout() const { return layout_; }

    // The divider's drag: the pointer at `x` in this view's coordinates,
    // once it has moved past the threshold. Not animated.
    void dragTo(double x);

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
    void buildDivider();

    BrowserStore& store_;
    const std::array<BrowserStore::TabPtr, 2> pair_;
    const std::function<void(const std::string&)> onAsk_;
    WebViewParking& parking_;
    double fraction_ = 0.5;
    SplitLayout layout_;
    std::unique_ptr<SplitPane> left_;
    Gtk::Box divider_;
    Gtk::Box capsule_;
    std::unique_ptr<SplitPane> right_;
    // The drag's start in this view's coordinates, and whether it has gone
    // past the threshold.
    double dragStartX_ = 0;
    bool dragging_ = false;
};

}  // namespace orvo
