#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtkmm.h>

#include "kit/ContextPopover.h"

#include "library/LibraryPane.h"
#include "library/LibraryRow.h"

namespace orvo {

// The scrolling list of the library: the section's empty text while it has
// no entry, then its day headers and rows. The section's whole list and the
// list a search finds sit in two panes of their own, of which one shows: the
// whole list stays built and keeps its place while a search shows, so
// emptying the search field only shows it again. A secondary click on a row
// opens the row's menu: Open in New Tab, Copy Link and, for visits and
// bookmarks, the deletion. The list holds the one menu for all its rows, so
// a row costs no menu of its own.
class LibraryList : public Gtk::Box {
  public:
    static constexpr const char* menuPrefix = "library-row";

    explicit LibraryList(LibraryRow::Actions actions);
    ~LibraryList() override;
    LibraryList(const LibraryList&) = delete;
    LibraryList& operator=(const LibraryList&) = delete;

    // Takes the section's whole list, shown or not; it keeps its scroll
    // position through changes.
    void setAll(std::vector<LibraryEntry> entries);
    // Shows the whole list, or the empty text when it has no entry.
    void showAll(std::string_view emptyText);
    // Shows what a search found, or the empty text when it found nothing.
    // Returns whether the entries differed from the ones the search showed.
    bool showFound(std::vector<LibraryEntry> entries, std::string_view emptyText);
    // Whether a search's list shows (or its empty text) rather than the whole list.
    bool showsFound() const { return showsFound_; }
    // Brings the list shown to its top; with `both`, the other one too.
    void scrollToTop(bool both = false);

    // The entries shown: none while the empty text shows.
    const std::vector<LibraryEntry>& entries() const;
    bool showsEmptyText() const { return stack_.get_visible_child() == &empty_; }
    std::string emptyText() const { return empty_.get_text(); }
    // The pane shown, or the one the empty text stands in for.
    LibraryPane& pane() { return showsFound_ ? foundPane_ : allPane_; }
    LibraryPane& allPane() { return allPane_; }
    LibraryPane& foundPane() { return foundPane_; }
    Gtk::ScrolledWindow& scroller() { return pane(); }
    // The built row of the pane shown that shows the entry with this id, if any.
    LibraryRow* rowShowing(const Uuid& id) const;
    // The rows' menu, once made.
    ContextPopover* menu();

  private:
    void attachMenu();
    // Once the frame that shows the whole list is painted, hands the start
    // of the whole list to the search's pane while it does not show, a step
    // at a time, until that pane has as many rows built as the whole list's:
    // a search that starts then rebinds rows instead of building them, which
    // a list view does only at a few hundred widgets' cost.
    void prepareFoundLater();
    // One step; returns whether another is due.
    bool prepareFoundStep();
    void cancelPrepareFound();
    // Shows the pane, or the empty text instead when `empty`.
    void reveal(LibraryPane& pane, bool empty);

    // Declared before the panes, so the rows can reach them as long as any
    // row lives.
    const LibraryRow::Actions actions_;
    bool showsFound_ = false;
    // While a search finds nothing, the empty text shows and the search's
    // pane keeps the entries it had: the next search text that matches again
    // then finds its rows built, instead of the list view building every
    // place afresh.
    bool foundEmpty_ = true;
    Gtk::Stack stack_;
    LibraryPane allPane_;
    LibraryPane foundPane_;
    Gtk::Label empty_;
    guint prepareTick_ = 0;
    sigc::connection prepareIdle_;
};

}  // namespace orvo
