#pragma once

#include <vector>

#include <gtkmm/widget.h>

namespace orvo {

class BrowserPinnedTile;

// The grid of pinned tiles in the tab column: equal flexible columns (four,
// or one while the column is narrow) with 6 points between cells. It places
// the tiles it is given in that order and neither makes nor owns them, so a
// tile that moves keeps its identity.
class BrowserPinnedGrid : public Gtk::Widget {
  public:
    static constexpr int spacing = 6;

    BrowserPinnedGrid();
    ~BrowserPinnedGrid() override;

    // Shows exactly these tiles, in this order; tiles left out are taken
    // off the grid.
    void setTiles(const std::vector<BrowserPinnedTile*>& tiles);
    void setColumns(int columns);

    const std::vector<BrowserPinnedTile*>& tiles() const { return tiles_; }
    int columns() const { return columns_; }
    // Where a tile stands (column, row), or (-1, -1) when it is not here.
    std::pair<int, int> cellOf(const BrowserPinnedTile& tile) const;

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    int cellWidth(int width) const;
    int rowHeight(int cellWidth) const;

    std::vector<BrowserPinnedTile*> tiles_;
    int columns_ = 4;
};

}  // namespace orvo
