#pragma once

#include <set>
#include <vector>

#include <gtkmm.h>

#include "library/LibraryListModel.h"
#include "library/LibraryRow.h"

namespace orvo {

// One scrolling list view of library entries over a model of its own: day
// headers and rows, with only the places in view built and reused as the
// list scrolls. A pane keeps its rows and its scroll position for as long as
// it lives, shown or not.
class LibraryPane : public Gtk::ScrolledWindow {
  public:
    // The rows' clicks go to `actions`, which must outlive the pane.
    explicit LibraryPane(const LibraryRow::Actions& actions);
    ~LibraryPane() override;
    LibraryPane(const LibraryPane&) = delete;
    LibraryPane& operator=(const LibraryPane&) = delete;

    // Takes the entries; only the places from the first one that differs on
    // are bound afresh. A list shorter than the rows built keeps them all,
    // the ones past its end blank and without height: the list view would
    // otherwise drop them and build them again, a few hundred widgets, when
    // the list grows back. Returns whether the list view was told of a change.
    bool set(std::vector<LibraryEntry> entries) { return model_.set(std::move(entries), rows_.size()); }
    const std::vector<LibraryEntry>& entries() const { return model_.entries(); }
    void scrollToTop();
    // What assistive technologies call the list: the section it shows.
    void setName(const std::string& name);

    // The rows built right now, which are about the ones in view.
    const std::set<LibraryRow*>& builtRows() const { return rows_; }
    // The built and shown row that shows the entry with this id, if any.
    LibraryRow* rowShowing(const Uuid& id) const;

  private:
    // One place of the list: a row, under its day's header when it is the
    // day's first.
    struct Cell {
        Gtk::Box* box;
        Gtk::Label* header;
        LibraryRow* row;
    };
    Cell* takeCell();
    // The list view's factory calls these for each of its places; they take
    // the plain list item, so a place costs no wrapper object.
    static void setUp(GtkSignalListItemFactory*, GtkListItem* item, gpointer pane);
    static void bind(GtkSignalListItemFactory*, GtkListItem* item, gpointer pane);
    static void unbind(GtkSignalListItemFactory*, GtkListItem* item, gpointer pane);
    static void tearDown(GtkSignalListItemFactory*, GtkListItem* item, gpointer pane);

    const LibraryRow::Actions& actions_;
    LibraryListModel model_;
    std::set<LibraryRow*> rows_;
    // Cells the list view let go of, kept to be handed to the next places it
    // sets up: a list that shrinks and grows again then moves these into
    // place instead of building a few hundred widgets afresh. The pane holds
    // a reference on each one's box.
    std::vector<Cell*> spareCells_;
    Gtk::ListView* list_ = nullptr;
};

}  // namespace orvo
