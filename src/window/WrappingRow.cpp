/*
 * Lays out the visible children in equal cells, on as many centred rows as the width calls for.
 * Measuring and allocating both go through shown(), cellWidth(), perRow() and rowHeight(), so the
 * height asked for at a width matches the rows later placed in it. Nothing is cached between the
 * two: each pass measures the children afresh.
 */
#include "window/WrappingRow.h"

#include <algorithm>
#include <utility>

namespace orvo {

WrappingRow::WrappingRow(int spacing, int rowSpacing) : spacing_(spacing), rowSpacing_(rowSpacing) {
    // Held by the widget tree, this widget is destroyed too late to let go
    // of its children in the destructor; the tree disposes of it first.
    signal_destroy().connect(sigc::mem_fun(*this, &WrappingRow::release));
}

WrappingRow::~WrappingRow() {
    release();
}

// Runs on the destroy signal and again from the destructor. The exchange empties the list before
// the first unparent(), so a second call finds nothing to do.
void WrappingRow::release() {
    for (auto* child : std::exchange(children_, {}))
        child->unparent();
}

// The child must have no parent yet, and since the list keeps a plain pointer, it must outlive its
// place there.
void WrappingRow::append(Gtk::Widget& child) {
    child.set_parent(*this);
    children_.push_back(&child);
    queue_resize();
}

std::vector<Gtk::Widget*> WrappingRow::shown() const {
    std::vector<Gtk::Widget*> list;
    for (auto* child : children_)
        if (child->get_visible())
            list.push_back(child);
    return list;
}

int WrappingRow::cellWidth(const std::vector<Gtk::Widget*>& items) const {
    int widest = 0;
    for (auto* child : items) {
        int minimum = 0, natural = 0, ignored = 0;
        child->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        widest = std::max(widest, natural);
    }
    return widest;
}

int WrappingRow::perRow(int width) const {
    const auto items = shown();
    if (items.empty())
        return 0;
    const int cell = cellWidth(items);
    const int count = static_cast<int>(items.size());
    // n items have only n - 1 gaps, so one spacing is added to the width before dividing. With
    // seven cells of 100, spacing 10 and width 540, 550 / 110 fits 5; that takes 2 rows, hence 4
    // items a row. The clamp keeps one item a row even when the width is below a cell, so callers'
    // loops advance.
    const int fit = std::clamp((width + spacing_) / std::max(1, cell + spacing_), 1, count);
    // As many rows as needed, the items shared evenly between them.
    const int rows = (count + fit - 1) / fit;
    return (count + rows - 1) / rows;
}

int WrappingRow::rowHeight(const std::vector<Gtk::Widget*>& items,
                           std::size_t from,
                           std::size_t to,
                           int cell) const {
    int tallest = 0;
    for (std::size_t i = from; i < to; ++i) {
        int minimum = 0, natural = 0, ignored = 0;
        // Measured at the cell's width, since a child's height may depend on it.
        items[i]->measure(Gtk::Orientation::VERTICAL, cell, minimum, natural, ignored, ignored);
        tallest = std::max(tallest, natural);
    }
    return tallest;
}

Gtk::SizeRequestMode WrappingRow::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void WrappingRow::measure_vfunc(Gtk::Orientation orientation,
                                int forSize,
                                int& minimum,
                                int& natural,
                                int& minimumBaseline,
                                int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    const auto items = shown();
    if (items.empty())
        return;
    const int cell = cellWidth(items);
    const int count = static_cast<int>(items.size());
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // One item a row at the least, all of them in one row at best.
        minimum = cell;
        natural = count * cell + (count - 1) * spacing_;
        return;
    }
    // A negative size means no width was given: the height is then that of a single row.
    const int each = forSize < 0 ? count : perRow(forSize);
    int height = 0;
    for (int from = 0; from < count; from += each) {
        if (from > 0)
            height += rowSpacing_;
        height += rowHeight(items, static_cast<std::size_t>(from),
                            static_cast<std::size_t>(std::min(count, from + each)), cell);
    }
    minimum = natural = height;
}

void WrappingRow::size_allocate_vfunc(int width, int, int) {
    const auto items = shown();
    if (items.empty())
        return;
    const int cell = cellWidth(items);
    const int count = static_cast<int>(items.size());
    const int each = perRow(width);
    int y = 0;
    for (int from = 0; from < count; from += each) {
        const int to = std::min(count, from + each);
        const int inRow = to - from;
        const int rowWidth = inRow * cell + (inRow - 1) * spacing_;
        const int height = rowHeight(items, static_cast<std::size_t>(from), static_cast<std::size_t>(to), cell);
        // Centred by the row's own count: in a width of 540, four cells of 100 with spacing 10
        // start at 55, and a last row of three at 110.
        int x = (width - rowWidth) / 2;
        for (int i = from; i < to; ++i) {
            items[static_cast<std::size_t>(i)]->size_allocate(Gtk::Allocation(x, y, cell, height), -1);
            x += cell + spacing_;
        }
        y += height + rowSpacing_;
    }
}

}  // namespace orvo
