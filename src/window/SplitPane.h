#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "window/BrowserPageContent.h"
#include "window/NewTabPageKeeper.h"
#include "window/PageCardFrame.h"
#include "kit/SpringValue.h"

namespace orvo {

class WebViewParking;

// One page of the side-by-side view: a card with a header row (the tab's
// title and, on the right pane, the button that ends the side-by-side view)
// over the tab's page content. The active pane, the store's selected tab,
// has a sky outline and an ink, semibold title; a click on the header
// selects the pane's tab.
class SplitPane : public PageCardFrame {
  public:
    static constexpr int headerHeight = 30;
    static constexpr int outlineWidth = 2;
    static constexpr const char* closeTooltip = "Back to one page (Ctrl+Alt+S)";

    SplitPane(BrowserStore& store,
              BrowserStore::TabPtr tab,
              bool isSecond,
              std::function<void(const std::string&)> onAsk,
              WebViewParking& parking);
    ~SplitPane() override;

    const BrowserStore::TabPtr& tab() const { return tab_; }
    bool isSecond() const { return isSecond_; }
    bool isActive() const;
    // The outline's opacity once its spring has settled: 1 on the active pane.
    double outlineTarget() const { return outline_->target(); }

    Gtk::Box& header() { return header_; }
    const Gtk::Label& title() const { return title_; }
    // The close button; none on the left pane.
    Gtk::Button* closeButton() { return close_.get(); }
    BrowserPageContent& content() { return content_; }

  private:
    void update();

    BrowserStore& store_;
    const BrowserStore::TabPtr tab_;
    const bool isSecond_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL};
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL};
    Gtk::Label title_;
    std::unique_ptr<Gtk::Button> close_;
    // Outlives the content, which hands its new-tab page back to it.
    NewTabPageKeeper newTabPages_;
    BrowserPageContent content_;
    Gtk::Box outlineLayer_;
    std::unique_ptr<SpringValue> outline_;
    sigc::connection activeChanged_;
    sigc::connection tabChanged_;
};

}  // namespace orvo
