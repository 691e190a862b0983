/*
 * Places borrowed tiles row by row in columns of equal width. setTiles parents newcomers and
 * unparents tiles left out; the destructor unparents the rest, so a tile has to stay alive until
 * one of these has released it. GTK asks for a height to suit a width and then allocates, and both
 * steps go through cellWidth and rowHeight, so the rows placed match the rows measured. A change
 * of tiles or columns queues a new resize.
 */
#include "window/BrowserPinnedGrid.h"

#include <algorithm>

#include "window/BrowserPinnedTile.h"

namespace orvo {

BrowserPinnedGrid::BrowserPinnedGrid() = default;

BrowserPinnedGrid::~BrowserPinnedGrid() {
    for (auto* tile : tiles_)
        tile->unparent();
}

void BrowserPinnedGrid::setTiles(const std::vector<BrowserPinnedTile*>& tiles) {
    // The comparison covers order as well as membership, so a mere reordering still goes on to a
    // new layout.
    if (tiles == tiles_)
        return;
    // This has to run while tiles_ still holds the old list, as the difference between the two
    // lists tells which tiles to release.
    for (auto* tile : tiles_)
        if (std::find(tiles.begin(), tiles.end(), tile) == tiles.end())
            tile->unparent();
    // Tiles that stay are skipped because GTK refuses to parent a widget that already has a
    // parent.
    for (auto* tile : tiles)
        if (tile->get_parent() != this)
            tile->set_parent(*this);
    tiles_ = tiles;
    queue_resize();
}

void BrowserPinnedGrid::setColumns(int columns) {
    // At least one column, because cellOf, cellWidth and the layout all divide by columns_.
    columns = std::max(columns, 1);
    if (columns == columns_)
        return;
    columns_ = columns;
    queue_resize();
}

std::pair<int, int> BrowserPinnedGrid::cellOf(const BrowserPinnedTile& tile) const {
    auto it = std::find(tiles_.begin(), tiles_.end(), &tile);
    if (it == tiles_.end())
        return {-1, -1};
    // Tiles fill a row from the left before the next row starts: with 4 columns, index 6 gives
    // column 6 % 4 = 2 and row 6 / 4 = 1.
    const int index = static_cast<int>(it - tiles_.begin());
    return {index % columns_, index / columns_};
}

Gtk::SizeRequestMode BrowserPinnedGrid::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

int BrowserPinnedGrid::cellWidth(int width) const {
    // The gaps come off first: 218 wide with 4 columns gives (218 - 18) / 4 = 50. A remainder
    // stays unused at the right, and a width smaller than the gaps gives 0 instead of a negative
    // size.
    return std::max((width - spacing * (columns_ - 1)) / columns_, 0);
}

int BrowserPinnedGrid::rowHeight(int cellWidth) const {
    int height = 0;
    for (auto* tile : tiles_) {
        int minimum = 0, natural = 0, ignored = 0;
        // The tallest minimum sets the height of every row; natural heights are not used.
        tile->measure(Gtk::Orientation::VERTICAL, cellWidth, minimum, natural, ignored, ignored);
        height = std::max(height, minimum);
    }
    return height;
}

void BrowserPinnedGrid::measure_vfunc(Gtk::Orientation orientation,
                                      int forSize,
                                      int& minimum,
                                      int& natural,
                                      int& minimumBaseline,
                                      int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    if (tiles_.empty())
        return;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Every column is as wide as the widest tile wants, at least.
        int tileMinimum = 0, tileNatural = 0;
        for (auto* tile : tiles_) {
            int m = 0, n = 0, ignored = 0;
            tile->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, ignored, ignored);
            tileMinimum = std::max(tileMinimum, m);
            tileNatural = std::max(tileNatural, n);
        }
        minimum = columns_ * tileMinimum + spacing * (columns_ - 1);
        natural = columns_ * tileNatural + spacing * (columns_ - 1);
        return;
    }
    // Rounds up so that a part-filled row counts: 5 tiles in 4 columns give (5 + 3) / 4 = 2 rows.
    const int rows = (static_cast<int>(tiles_.size()) + columns_ - 1) / columns_;
    // A negative forSize means no width is known and is passed on as -1; cellWidth would turn it
    // into a real width of 0.
    const int height = rowHeight(forSize < 0 ? -1 : cellWidth(forSize));
    minimum = natural = rows * height + spacing * (rows - 1);
}

void BrowserPinnedGrid::size_allocate_vfunc(int width, int, int baseline) {
    // The offered height is not used: rows keep their measured height from the top down.
    const int cell = cellWidth(width);
    const int rowSide = rowHeight(cell);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const int column = static_cast<int>(i) % columns_;
        const int row = static_cast<int>(i) / columns_;
        tiles_[i]->size_allocate(
            Gtk::Allocation(column * (cell + spacing), row * (rowSide + spacing), cell, rowSide), baseline);
    }
}

}  // namespace orvo
