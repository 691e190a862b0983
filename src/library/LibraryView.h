#pragma once

#include <string>

#include <gtkmm.h>

#include "core/BookmarkStore.h"
#include "core/BrowserStore.h"
#include "library/LibraryList.h"
#include "library/LibrarySidebar.h"

namespace orvo {

// The library of one window, shown by the page card in place of the page
// while the store has a library section: a sidebar of the sections, then the
// section's title with the clearing of history, a search field and the list.
// Everything it changes goes through the stores; it keeps only the search
// text and whether the choice of how much history to clear is open, and
// both start afresh with every new view.
class LibraryView : public Gtk::Box {
  public:
    LibraryView(BrowserStore& store, BookmarkStore& bookmarks);
    LibraryView(const LibraryView&) = delete;
    LibraryView& operator=(const LibraryView&) = delete;

    // The section shown: the store's, history when it has none.
    LibrarySection section() const;
    const std::string& query() const { return query_; }
    bool confirmClear() const { return confirmClear_; }

    // The parts, for tests.
    LibrarySidebar& sidebar() { return sidebar_; }
    LibraryList& list() { return list_; }
    Gtk::Entry& searchField() { return search_; }
    Gtk::Label& titleLabel() { return title_; }
    Gtk::Button& clearButton() { return clear_; }
    Gtk::Button& todayButton() { return today_; }
    Gtk::Button& allTimeButton() { return allTime_; }
    Gtk::Button& cancelButton() { return cancel_; }
    // Whether the inline choice of how much to clear shows.
    bool showsClearChoice() const { return choice_.get_visible(); }

  private:
    void buildTitleRow();
    void buildSearchField();
    // Redraws the whole view from the stores and the view's state.
    void update();
    // A store's list changed: the whole list is worked out afresh.
    void storesChanged();
    void setConfirmClear(bool open);
    LibraryRow::Actions rowActions();

    BrowserStore& store_;
    BookmarkStore& bookmarks_;
    std::string query_;
    bool confirmClear_ = false;

    LibrarySidebar sidebar_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 14};
    Gtk::Box titleRow_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label title_;
    Gtk::Box titleSpacer_;
    Gtk::Button clear_;
    Gtk::Box choice_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label choiceText_;
    Gtk::Button today_;
    Gtk::Button allTime_;
    Gtk::Button cancel_;
    Gtk::Box searchBox_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Image searchIcon_;
    Gtk::Entry search_;
    LibraryList list_;
    // The section the list showed last, so a switch starts at the top.
    std::optional<LibrarySection> listed_;
    // Whether the list holds the section's whole list as the stores have it
    // now, and the day it was worked out on, which decides what "Today" is.
    bool allListed_ = false;
    LibraryRows::Clock::time_point listedDay_;
};

}  // namespace orvo
