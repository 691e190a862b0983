#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "core/Prefs.h"
#include "window/PageBesideCard.h"
#include "window/WebViewHost.h"

namespace orvo {

class BrowserNewTabPage;
class BrowserTab;
class NewTabPageKeeper;
class ReaderView;
class SearchAnswer;
class SearchAnswerCard;
class SearchStrip;
class WebViewParking;
class WidthLimit;

// What one tab shows inside a page card: its web page at the bottom of a
// stack, with the new-tab page over it while the tab has no address and is
// not loading, and the reader over everything while the store holds a reader
// article for the tab's page. Made for one tab and replaced, not updated,
// when another tab is shown in its place; its new-tab page is the card's
// keeper's, shown over the content by the keeper.
//
// Over a search engine's results page it shows the search strip (in private
// windows too); beside it, while answers are on and open and the window is
// not private, the answer card of the page view's own search answer.
class BrowserPageContent : public Gtk::Box {
  public:
    BrowserPageContent(BrowserStore& store,
                       BrowserStore::TabPtr tab,
                       WebViewParking& parking,
                       NewTabPageKeeper& newTabPages);
    ~BrowserPageContent() override;
    BrowserPageContent(const BrowserPageContent&) = delete;
    BrowserPageContent& operator=(const BrowserPageContent&) = delete;

    const BrowserStore::TabPtr& tab() const { return tab_; }
    WebViewHost& host() { return host_; }
    // The new-tab page while it covers the web page.
    BrowserNewTabPage* newTabPage() const;
    // The reader while it is shown or fading out.
    ReaderView* reader() const { return reader_.get(); }
    // What takes the keys while this content is what the user sees: the
    // reader while it shows, the new-tab page's field while it covers the
    // page, else the web page; none while the tab has no web view yet.
    Gtk::Widget* keyTarget();
    // Whether `focus` lies in a part of the content that is going away (a
    // reader fading out), which must not keep the keys.
    bool isLeaving(const Gtk::Widget& focus) const;
    // The search strip and answer card while they are shown.
    SearchStrip* searchStrip() const;
    SearchAnswerCard* answerCard() const;
    SearchAnswer& searchAnswer();
    // Alone in a card the content fills the card's clip and lies on the
    // card's white fill, both with its own corners: it keeps neither a clip
    // nor a fill of its own, which would only cost the renderer an offscreen
    // copy of the page. Below a split pane's header it keeps both.
    void setFillsCard();

  private:
    void update();
    // Shows, replaces or fades out the reader to match the store.
    void updateReader();
    void dropReader();
    void dropNewTabPage();
    // Shows, rebuilds or hides the strip and the card for the tab's address
    // and the settings, and runs the answer for a newly shown query.
    void updateSearch();
    // Whether the strip or the card takes some of the host's space.
    bool hostSharesSpace() const;
    void updateHostClip();
    void updateHostFocus();

    BrowserStore& store_;
    const BrowserStore::TabPtr tab_;
    NewTabPageKeeper& newTabPages_;
    Gtk::Revealer stripReveal_;
    std::unique_ptr<SearchStrip> strip_;
    std::optional<Prefs::SearchQuery> stripQuery_;
    // Lets the strip scroll sideways where the content is narrower than it.
    Gtk::ScrolledWindow stripScroll_;
    Gtk::Overlay stack_;
    Gtk::Revealer cardReveal_;
    PageBesideCard body_{stack_, cardReveal_};
    std::unique_ptr<SearchAnswer> searchAnswer_;
    std::unique_ptr<SearchAnswerCard> card_;
    // Keeps the card at its width whatever its texts would ask for.
    std::unique_ptr<WidthLimit> cardWidth_;
    // The query the answer last ran for while the card showed.
    std::optional<std::string> answeredQuery_;
    sigc::connection settingsChanged_;
    WebViewHost host_;
    // Whether the tab asks for the new-tab page, which the keeper shows.
    bool wantsNewTabPage_ = false;
    // The reader fades in and out inside its revealer.
    Gtk::Revealer readerFade_;
    std::unique_ptr<ReaderView> reader_;
    std::optional<ReaderArticle> shownArticle_;
    sigc::connection tabChanged_;
    sigc::connection viewMade_;
    sigc::connection readerChanged_;
};

}  // namespace orvo
