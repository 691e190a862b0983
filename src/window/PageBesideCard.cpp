/*
 * Lays out two widgets in one row. Measuring adds their widths and takes the greater height;
 * allocation first works out how much of the card shows, then gives the page what is left. While
 * the revealer slides, its measured width changes, so the page widens or narrows along with it.
 */
#include "window/PageBesideCard.h"

#include <algorithm>
#include <cmath>

namespace orvo {

namespace {

struct Widths {
    int minimum = 0;
    int natural = 0;
};

Widths widths(const Gtk::Widget& widget) {
    Widths result;
    int ignored = 0;
    widget.measure(Gtk::Orientation::HORIZONTAL, -1, result.minimum, result.natural, ignored, ignored);
    return result;
}

}  // namespace

PageBesideCard::PageBesideCard(Gtk::Widget& page, Gtk::Revealer& card) : page_(page), card_(card) {
    page_.set_parent(*this);
    card_.set_parent(*this);
}

// Both widgets belong to the caller and must outlive this one. GTK wants children unparented
// before their parent is finalized.
PageBesideCard::~PageBesideCard() {
    page_.unparent();
    card_.unparent();
}

int PageBesideCard::cardWidth(int width) const {
    const Gtk::Widget* card = card_.get_child();
    if (!card)
        return 0;
    const Widths whole = widths(*card);
    // With a minimum of 200 and a natural width of 360, the card gets 360 in a row of 1000, 250 in
    // a row of 500, and 200 in a row of 300, where the minimum wins over the half.
    return std::max(whole.minimum, std::min(whole.natural, width / 2));
}

// The height is not made to depend on the width, so measure_vfunc can ignore the size it is given
// and measure with -1.
Gtk::SizeRequestMode PageBesideCard::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void PageBesideCard::measure_vfunc(Gtk::Orientation orientation,
                                   int,
                                   int& minimum,
                                   int& natural,
                                   int& minimumBaseline,
                                   int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    for (const Gtk::Widget* child : {static_cast<const Gtk::Widget*>(&page_), static_cast<const Gtk::Widget*>(&card_)}) {
        int childMinimum = 0, childNatural = 0, ignored = 0;
        child->measure(orientation, -1, childMinimum, childNatural, ignored, ignored);
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            minimum += childMinimum;
            natural += childNatural;
        } else {
            minimum = std::max(minimum, childMinimum);
            natural = std::max(natural, childNatural);
        }
    }
}

void PageBesideCard::size_allocate_vfunc(int width, int height, int baseline) {
    // The revealer asks for the share of the card's width it shows while it
    // slides; that share of the card's width here is the revealer's.
    int shown = 0;
    if (const Gtk::Widget* card = card_.get_child(); card && card_.get_visible()) {
        const int whole = widths(*card).natural;
        // A revealer asking for 180 of a natural 360 gives a share of 0.5; in a row of 500 the
        // card would be 250 wide, so 125 shows.
        const double share = whole > 0 ? std::clamp(static_cast<double>(widths(card_).natural) / whole, 0.0, 1.0) : 0.0;
        shown = static_cast<int>(std::lround(cardWidth(width) * share));
    }
    // The card's minimum can exceed the whole row; without this cap the page's width would go
    // negative.
    shown = std::min(shown, width);
    page_.size_allocate(Gtk::Allocation(0, 0, width - shown, height), baseline);
    card_.size_allocate(Gtk::Allocation(width - shown, 0, shown, height), baseline);
}

}  // namespace orvo
