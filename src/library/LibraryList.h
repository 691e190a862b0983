#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtkmm.h>

#include "kit/ContextPopover.h"

#include "library/LibraryListModel.h"
#include "library/LibraryRow.h"

namespace orvo {

// The scrolling list of the library: the section's empty text while it has
// no entry, then its day headers and rows. Only the rows in view are built,
// and they are reused as the list scrolls. A secondary click on a row opens
// the row's menu: Open in New Tab, Copy Link and, for visits and bookmarks,
// the deletion. The list holds the one menu for all its rows, so a row
// costs no menu of its own.
class LibraryList : public Gtk::Box {
  public:
    static constexpr const char* menuPrefix = "library-row";

    explicit LibraryList(LibraryRow::Actions actions);
    ~LibraryList() override;
    LibraryList(const LibraryList&) = delete;
    LibraryList& operator=(const LibraryList&) = delete;

    // Shows the entries, or the empty text when there are none. Returns
    // whether the entries differed from the ones shown.
    bool show(std::vector<LibraryEntry> entries, std::string_view emptyText);
    void scrollToTop();

    const std::vector<LibraryEntry>& entries() const;
    bool showsEmptyText() const { return empty_.get_visible(); }
    std::string emptyText() const { return empty_.get_text(); }
    Gtk::ScrolledWindow& scroller() { return scroller_; }
    // The rows built right now, which are about the ones in view.
    const std::set<LibraryRow*>& builtRows() const { return rows_; }
    // The built row that shows the entry with this id, if any.
    LibraryRow* rowShowing(const Uuid& id) const;
    // The rows' menu, once made.
    ContextPopover* menu();

  private:
    // One place of the list: a day header or a row, whichever its entry is.
    struct Cell {
        Gtk::Box* box;
        Gtk::Label* header;
        LibraryRow* row;
    };
    Cell* takeCell();
    // The list view's factory calls these for each of its places; they take
    // the plain list item, so a place costs no wrapper object.
    static void setUp(GtkSignalListItemFactory*, GtkListItem* item, gpointer list);
    static void bind(GtkSignalListItemFactory*, GtkListItem* item, gpointer list);
    static void unbind(GtkSignalListItemFactory*, GtkListItem* item, gpointer list);
    static void tearDown(GtkSignalListItemFactory*, GtkListItem* item, gpointer list);
    void attachMenu();

    // Declared before the list view, so the rows' menus can reach them as
    // long as any row lives.
    const LibraryRow::Actions actions_;
    LibraryListModel model_;
    // While the list has no entry, the list view is hidden and its model keeps
    // the entries it had: the next search text that matches again then finds
    // its rows built, instead of the list view building every place afresh.
    bool listEmpty_ = true;
    std::set<LibraryRow*> rows_;
    // Cells the list view let go of, kept to be handed to the next places it
    // sets up: a search that empties the list and fills it again then moves
    // these into place instead of building a few hundred widgets afresh. The
    // list holds a reference on each one's box.
    std::vector<Cell*> spareCells_;
    Gtk::Label empty_;
    Gtk::ScrolledWindow scroller_;
    Gtk::ListView* list_ = nullptr;
    // The entry of the row that the latest secondary click was on.
    std::optional<LibraryEntry> menuEntry_;
};

}  // namespace orvo
