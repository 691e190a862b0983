/*
 * Puts the sidebar, title row, search field and list together and keeps them in step with the
 * stores. Clicks and typing change a store or the view's own small state, and update() then
 * derives everything shown from the two. The list has two sides: the section's whole list, worked
 * out again only when it may be stale, and the matches of the current search, worked out on each
 * update while there is a search text. Opening a row or going back clears the store's section,
 * which ends the view, so such a call must come last in its handler.
 */
#include "library/LibraryView.h"

#include <algorithm>

#include "kit/DeskStyle.h"
#include "library/LibrarySections.h"
#include "platform/Dates.h"
#include "platform/SymbolIcons.h"
#include "kit/AccessibleName.h"

namespace orvo {
namespace {

const char* const sheet = R"(
.library { background-color: #ffffff; }
.library-content { padding: 24px; color: @desk_ink; }
.library-title { font-size: 26px; font-weight: 600; letter-spacing: -0.3px; }
.library-choice-text { font-size: 13px; color: @desk_muted; }
.library-search { background-color: @desk_paper; border-radius: 19px; padding: 0 14px; min-height: 38px; }
.library-search image { color: @desk_muted; }
.library-search entry { background: none; border: none; box-shadow: none; outline: none; padding: 0;
  margin: 0; min-height: 0; border-radius: 0; }
.library-search text { background: none; border: none; box-shadow: none; outline: none; }
)";

}  // namespace

// Members are built in declaration order, so the sidebar's callbacks name search_ before it
// exists. That works because they run only on a click. Both stores are held by reference and must
// outlive the view.
LibraryView::LibraryView(BrowserStore& store, BookmarkStore& bookmarks)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0),
      store_(store),
      bookmarks_(bookmarks),
      sidebar_(
          [this](LibrarySection section) {
              // The section first, then the search text.
              store_.librarySection.set(section);
              // If the field held text, this fires its change handler, which empties query_ and
              // runs update() again, now for the whole list of the new section.
              search_.set_text("");
          },
          [this] { store_.librarySection.set(std::nullopt); }),
      list_(rowActions()) {
    DeskStyle::addSheet("library", sheet);
    add_css_class("library");
    set_hexpand(true);
    set_vexpand(true);

    append(sidebar_);
    content_.add_css_class("library-content");
    content_.set_hexpand(true);
    buildTitleRow();
    buildSearchField();
    content_.append(list_);
    append(content_);

    // Slots made by sigc::mem_fun on a widget are dropped when the widget is destroyed, so the
    // stores do not call into a view that is gone. A lambda capturing `this` would lack that.
    store_.visits.signalChanged().connect(sigc::mem_fun(*this, &LibraryView::storesChanged));
    store_.closedTabs.signalChanged().connect(sigc::mem_fun(*this, &LibraryView::storesChanged));
    // A change of section needs no storesChanged(): update() notices it by comparing with listed_.
    store_.librarySection.signalChanged().connect(sigc::mem_fun(*this, &LibraryView::update));
    bookmarks_.signalItemsChanged().connect(sigc::mem_fun(*this, &LibraryView::storesChanged));
    update();
}

void LibraryView::buildTitleRow() {
    title_.add_css_class("library-title");
    title_.set_xalign(0);
    titleRow_.append(title_);
    titleSpacer_.set_hexpand(true);
    titleRow_.append(titleSpacer_);

    clear_.set_label("Clear History…");
    clear_.signal_clicked().connect([this] { setConfirmClear(true); });
    titleRow_.append(clear_);

    choiceText_.set_text("Clear history from");
    choiceText_.add_css_class("library-choice-text");
    choice_.append(choiceText_);
    today_.set_label("Today");
    today_.signal_clicked().connect([this] {
        // The start of the day is worked out at the click, so a view left open past midnight uses
        // the new day.
        store_.clearHistory(Dates::startOfDay(Dates::Clock::now()));
        setConfirmClear(false);
    });
    allTime_.set_label("All time");
    allTime_.signal_clicked().connect([this] {
        store_.clearHistory(std::nullopt);
        setConfirmClear(false);
    });
    cancel_.set_label("Cancel");
    cancel_.signal_clicked().connect([this] { setConfirmClear(false); });
    for (Gtk::Button* button : {&today_, &allTime_, &cancel_})
        choice_.append(*button);
    titleRow_.append(choice_);
    titleRow_.set_valign(Gtk::Align::CENTER);
    content_.append(titleRow_);
}

void LibraryView::buildSearchField() {
    searchBox_.add_css_class("library-search");
    searchIcon_.set_from_icon_name(SymbolIcons::iconName("magnifyingglass"));
    searchBox_.append(searchIcon_);
    search_.set_hexpand(true);
    search_.set_valign(Gtk::Align::CENTER);
    search_.set_has_frame(false);
    searchBox_.append(search_);
    // The list follows the text as it is typed; there is nothing to submit.
    search_.signal_changed().connect([this] {
        // Must be stored before update(), which reads query_ to choose between the whole list and
        // the matches.
        query_ = search_.get_text();
        update();
        // A search's list starts at its top; the whole list comes back
        // where it was left.
        if (!query_.empty())
            list_.scrollToTop();
    });
    content_.append(searchBox_);
}

LibrarySection LibraryView::section() const {
    return store_.librarySection.get().value_or(LibrarySection::history);
}

void LibraryView::setConfirmClear(bool open) {
    confirmClear_ = open;
    update();
}

void LibraryView::update() {
    const LibrarySection shown = section();
    sidebar_.select(shown);
    title_.set_text(std::string(LibrarySections::title(shown)));
    for (LibraryPane* pane : {&list_.allPane(), &list_.foundPane()})
        pane->setName(std::string(LibrarySections::title(shown)));
    search_.set_placeholder_text(LibrarySections::placeholder(shown));
    AccessibleName::set(search_, std::string(LibrarySections::placeholder(shown)));

    // With visits in the history section, exactly one of the button and the choice shows;
    // otherwise both are hidden, whatever confirmClear_ says.
    const bool clearable = shown == LibrarySection::history && !store_.visits.get().empty();
    clear_.set_visible(clearable && !confirmClear_);
    choice_.set_visible(clearable && confirmClear_);

    // The whole list is worked out again only when it may have changed:
    // a keystroke leaves it as it is.
    const auto now = LibraryRows::Clock::now();
    const auto today = Dates::startOfDay(now);
    // Stale for one of three reasons: a store changed, the section is another, or the day has
    // turned, which moves the "Today" header. Typing "a" and then "ab" on the same day meets none
    // of them, so only the matches are worked out. In a new view allListed_ is false, so the first
    // update always fills the list.
    if (!allListed_ || listed_ != shown || listedDay_ != today) {
        list_.setAll(LibraryRows::of(shown, store_, bookmarks_, "", now));
        allListed_ = true;
        listedDay_ = today;
    }
    const std::string_view emptyText = LibrarySections::emptyText(shown);
    // The whole list was brought up to date above even during a search, so emptying the field only
    // has to show it.
    if (query_.empty())
        list_.showAll(emptyText);
    else
        list_.showFound(LibraryRows::of(shown, store_, bookmarks_, query_, now), emptyText);
    if (listed_ != shown)
        list_.scrollToTop(true);
    // Written last, because the staleness test and the scroll test above both need the section of
    // the previous update.
    listed_ = shown;
}

// Only marks the whole list as stale; update() rebuilds it and, during a search, the matches too.
void LibraryView::storesChanged() {
    allListed_ = false;
    update();
}

// Runs while the constructor is still initialising list_, so the actions may only capture `this`
// here and use the members when called.
LibraryRow::Actions LibraryView::rowActions() {
    LibraryRow::Actions actions;
    actions.open = [this](const LibraryEntry& entry) {
        store_.open(entry.url.absoluteString(), false);
        // This hides the library and drops this view: it comes last.
        store_.librarySection.set(std::nullopt);
    };
    actions.openInNewTab = [this](const LibraryEntry& entry) {
        store_.newTab(entry.url, true);
        store_.librarySection.set(std::nullopt);
    };
    actions.copyLink = [this](const LibraryEntry& entry) {
        // Setting the text replaces whatever the clipboard offered before.
        get_clipboard()->set_text(entry.url.absoluteString());
    };
    actions.remove = [this](const LibraryEntry& entry) {
        if (entry.kind == LibraryEntry::Kind::bookmark) {
            // The record is put together again from the fields the entry took when the list was
            // made.
            bookmarks_.remove({entry.id, entry.url, entry.title, entry.date});
            return;
        }
        const auto& visits = store_.visits.get();
        auto found = std::find_if(visits.begin(), visits.end(),
                                  [&](const BrowserStore::Visit& visit) { return visit.id == entry.id; });
        // An entry whose id is not among the visits, such as one removed since the list was made,
        // changes nothing. The visit is passed as a copy, so the argument does not point into the
        // list the store is about to change.
        if (found != visits.end())
            store_.removeVisit(BrowserStore::Visit(*found));
    };
    return actions;
}

}  // namespace orvo
