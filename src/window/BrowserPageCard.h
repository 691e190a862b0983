#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "platform/Published.h"
#include "platform/Uuid.h"
#include "window/NewTabPageKeeper.h"
#include "window/WebViewParking.h"

namespace orvo {

class BrowserFindBar;
class BrowserPageContent;
class LibraryView;
class BrowserSplitPages;
class PageCardFrame;

// The large area of the window beside the tab column. It shows, by the first
// rule that applies: the library while the store has a library section, the
// side-by-side pair while the store yields one, else the selected tab's page
// in a card. It also keeps every tab's web view inside the window, parked
// out of sight while no page shows it.
class BrowserPageCard : public Gtk::Box {
  public:
    enum class Shows { library, split, single };

    BrowserPageCard(BrowserStore& store,
                    Published<bool>& findOpen,
                    std::function<void(const std::string&)> onAsk);
    ~BrowserPageCard() override;
    BrowserPageCard(const BrowserPageCard&) = delete;
    BrowserPageCard& operator=(const BrowserPageCard&) = delete;

    Shows shows() const { return shows_; }
    // The single page's content; none without an active tab or in the other
    // modes.
    BrowserPageContent* pageContent() const { return single_.get(); }
    // The side-by-side view while it is shown.
    BrowserSplitPages* splitPages() const { return split_.get(); }
    // The find bar over the single page while the window's find flag is on
    // and the card shows one page; null otherwise.
    BrowserFindBar* findBar() const { return findBar_.get(); }
    // The card around the single page or the library.
    PageCardFrame* frame() const { return frame_.get(); }
    // The library while it is shown.
    LibraryView* library() const { return library_.get(); }
    WebViewParking& parking() { return parking_; }
    // What takes the keys in the card as it shows now: the library's search
    // field, the single page's content's target, or that of the active tab
    // of the side-by-side pair.
    Gtk::Widget* keyTarget();
    // Whether `focus`, a widget of the card, lies in what the card shows and
    // stays: not in a parked web view, a find bar sliding out or a reader
    // fading out.
    bool stillShows(const Gtk::Widget& focus) const;
    // Emitted when the card has put another view in place of the one it
    // showed (another tab, the library, the side-by-side pair).
    sigc::signal<void()>& signalShownChanged() { return shownChanged_; }

  private:
    void update();
    void showLibrary();
    void showSplit(const std::array<BrowserStore::TabPtr, 2>& pair);
    void showSingle(const BrowserStore::TabPtr& tab);
    void clear();
    void updateFindBar();
    void dropFindBar();
    void dropLeavingFindBar();

    BrowserStore& store_;
    // Set by the window's find commands, cleared when the bar closes.
    Published<bool>& findOpen_;
    const std::function<void(const std::string&)> onAsk_;
    // Declared first, so it outlives every host that gives web views back.
    WebViewParking parking_;
    // Outlives the page contents, which hand their new-tab page back to it.
    NewTabPageKeeper newTabPages_;
    Shows shows_ = Shows::single;
    std::unique_ptr<PageCardFrame> frame_;
    std::unique_ptr<BrowserPageContent> single_;
    std::unique_ptr<LibraryView> library_;
    std::unique_ptr<BrowserSplitPages> split_;
    // Made afresh each time the bar opens; moves to the next page's card
    // when the selected tab changes. A closed bar stays in its card until it
    // has slid out.
    std::unique_ptr<BrowserFindBar> findBar_;
    std::unique_ptr<BrowserFindBar> leavingFindBar_;
    sigc::connection storeChanged_;
    sigc::signal<void()> shownChanged_;
    // Whether the update under way put another view in place.
    bool replaced_ = false;
};

}  // namespace orvo
