#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>

#include "core/BrowserStore.h"

namespace orvo {

class BrowserNewTabTile;
class DotFaceView;
class DottedPaper;
class PillButton;
class WidthLimit;
class WrappingRow;

// What a tab shows before it has an address: the assistant's face on dotted
// paper, one field for an address, a search or a question, and the sites
// visited most recently. Return in the field opens the text in the active
// tab; "Ask Tavvi" hands it to the assistant. The tiles follow the store's
// visits while the page lives, and the field takes the keyboard focus
// whenever the page is shown.
class BrowserNewTabPage : public Gtk::Overlay {
  public:
    static constexpr int maximumSites = 8;
    static constexpr int spacing = 26;
    static constexpr int padding = 40;
    static constexpr double faceDot = 5.0;
    static constexpr double faceGap = 1.4;
    static constexpr int facePadding = 16;
    static constexpr int faceCornerRadius = 24;
    static constexpr int fieldHeight = 56;
    static constexpr int fieldMaximumWidth = 640;
    static constexpr int fieldSpacing = 10;
    static constexpr int fieldLeadingPadding = 20;
    static constexpr int fieldTrailingPadding = 8;
    static constexpr double fieldFontSize = 17;
    static constexpr int tileSpacing = 14;
    // Between the rows of tiles, where they wrap.
    static constexpr int tileRowSpacing = 14;
    static constexpr const char* placeholder = "Search, type a site, or ask Tavvi";

    BrowserNewTabPage(BrowserStore& store, std::function<void(const std::string&)> onAsk);
    ~BrowserNewTabPage() override;

    // The visits the tiles stand for: walking from the newest, the first
    // visit to each host (compared exactly as the URLs hold them), skipping
    // visits without a host, at most eight, newest first.
    static std::vector<BrowserStore::Visit> recentSites(const std::vector<BrowserStore::Visit>& visits);

    Gtk::Entry& field() { return *field_; }
    PillButton& askButton() { return *askButton_; }
    // The tiles on show, in their order.
    std::vector<BrowserNewTabTile*> tiles() const;
    // Empties the field, as a page made afresh has it, for a page shown
    // again for another tab.
    void reset();

  protected:
    void on_map() override;

  private:
    void buildFace();
    void buildField();
    void updateTiles();
    void submit();
    void ask();

    BrowserStore& store_;
    std::function<void(const std::string&)> onAsk_;

    // Every widget of the page belongs to the widget tree, which destroys
    // them with the page.
    DottedPaper* paper_ = nullptr;
    Gtk::Box* column_ = nullptr;
    Gtk::Box* faceCard_ = nullptr;
    DotFaceView* face_ = nullptr;
    Gtk::Box* fieldRow_ = nullptr;
    WidthLimit* fieldLimit_ = nullptr;
    Gtk::Image* glass_ = nullptr;
    Gtk::Entry* field_ = nullptr;
    PillButton* askButton_ = nullptr;
    WrappingRow* tileRow_ = nullptr;
    // Made as they are first needed and kept; those past the current sites
    // are hidden.
    std::vector<BrowserNewTabTile*> tiles_;
};

}  // namespace orvo
