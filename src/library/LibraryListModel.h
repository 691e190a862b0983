#pragma once

#include <optional>
#include <vector>

#include <gio/gio.h>

#include "library/LibraryRows.h"

namespace orvo {

// The library's entries as a list model for a list view. The model hands out
// an item only for the positions the view asks for (the ones it shows), each
// a small object that knows its position, so a long list costs no objects.
// A place of the list is one row with the day heading above it when it is
// the day's first: the list view gives each place one stop of the keyboard,
// so a heading of its own would stop Tab short of the rows after it.
class LibraryListModel {
  public:
    LibraryListModel();
    ~LibraryListModel();
    LibraryListModel(const LibraryListModel&) = delete;
    LibraryListModel& operator=(const LibraryListModel&) = delete;

    GListModel* model() const { return model_; }
    const std::vector<LibraryEntry>& entries() const;

    // Takes the entries; the view hears of it only when they differ from the
    // ones it has, so an unchanged list keeps its rows and scroll position.
    // The model then has at least `keptPlaces` places: the ones past the
    // entries are blank, so a view that has built that many rows keeps them
    // through a list that shrinks. Returns whether the view was told of a change.
    bool set(std::vector<LibraryEntry> entries, std::size_t keptPlaces = 0);
    // The number of places, rows and blank ones.
    unsigned places() const;
    // What a place shows: the day heading above its row (or alone, for a
    // heading no row follows) and its row; null for either it lacks, both
    // for a blank place.
    const LibraryEntry* heading(unsigned place) const;
    const LibraryEntry* row(unsigned place) const;

    // The position of an item handed out by the model, which is blank from
    // the number of entries on; none for any other object.
    static std::optional<unsigned> positionOf(gpointer item);

  private:
    GListModel* model_;
};

}  // namespace orvo
