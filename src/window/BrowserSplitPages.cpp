/*
 * Shows two tabs side by side with a draggable divider between them. The constructor makes both
 * panes, which stay for the life of the widget. fraction_ links input to layout: a drag sets it
 * through dragTo, and the allocation queued there has SplitLayout turn it into widths for left
 * pane, divider and right pane.
 */
#include "window/BrowserSplitPages.h"

#include <cmath>

#include "core/Desk.h"
#include "kit/DeskStyle.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

std::string sheet() {
    const Color ink = Desk::ink;
    return ".split-divider-capsule { border-radius: 2.5px; background-color: rgba(" +
           std::to_string(ink.red) + "," + std::to_string(ink.green) + "," + std::to_string(ink.blue) +
           ",0.18); }\n";
}

}  // namespace

BrowserSplitPages::BrowserSplitPages(BrowserStore& store,
                                     std::array<BrowserStore::TabPtr, 2> pair,
                                     std::function<void(const std::string&)> onAsk,
                                     WebViewParking& parking)
    : store_(store), pair_(std::move(pair)), onAsk_(std::move(onAsk)), parking_(parking) {
    DeskStyle::addSheet("split-pages", sheet());
    set_hexpand(true);
    set_vexpand(true);
    // The children are parented from left to right because GTK takes its drawing order and default
    // focus order from the order of the children.
    left_ = pane(pair_[0], false);
    left_->set_parent(*this);
    buildDivider();
    divider_.set_parent(*this);
    right_ = pane(pair_[1], true);
    right_->set_parent(*this);
}

BrowserSplitPages::~BrowserSplitPages() {
    // The panes are freed, and the divider destroyed, only after this body has run, so all three
    // are detached while they still exist.
    left_->unparent();
    divider_.unparent();
    right_->unparent();
}

std::unique_ptr<SplitPane> BrowserSplitPages::pane(BrowserStore::TabPtr tab, bool isSecond) {
    // onAsk_ is passed without a move because both panes need it.
    return std::make_unique<SplitPane>(store_, std::move(tab), isSecond, onAsk_, parking_);
}

void BrowserSplitPages::buildDivider() {
    gtk_widget_set_cursor_from_name(GTK_WIDGET(divider_.gobj()), "ew-resize");
    AccessibleName::set(divider_, dividerLabel);
    capsule_.add_css_class("split-divider-capsule");
    capsule_.set_size_request(5, 48);
    capsule_.set_halign(Gtk::Align::CENTER);
    capsule_.set_valign(Gtk::Align::CENTER);
    capsule_.set_hexpand(true);
    capsule_.set_vexpand(true);
    // The capsule is only a mark: the pointer passes through it to the divider, which carries the
    // resize cursor and the drag gesture.
    capsule_.set_can_target(false);
    divider_.append(capsule_);

    auto drag = Gtk::GestureDrag::create();
    drag->set_button(GDK_BUTTON_PRIMARY);
    drag->signal_drag_begin().connect([this](double x, double y) {
        double splitX = 0, splitY = 0;
        // The start is kept in the coordinates of the whole split, because dragTo measures x
        // against the full width and not within the divider.
        divider_.translate_coordinates(*this, x, y, splitX, splitY);
        dragStartX_ = splitX;
        dragging_ = false;
    });
    // The divider owns the gesture, so the raw pointer lives as long as it.
    drag->signal_drag_update().connect([this, gesture = drag.get()](double dx, double dy) {
        // Movement in any direction counts towards the threshold. Once passed, it no longer
        // applies, so the divider can be brought back close to where it started.
        if (!dragging_ && std::hypot(dx, dy) < dragThreshold)
            return;
        if (!dragging_) {
            dragging_ = true;
            // Claimed only at the first real movement: a plain press leaves other gestures their
            // chance, while a drag cancels them.
            gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        }
        dragTo(dragStartX_ + dx);
    });
    drag->signal_drag_end().connect([this](double, double) { dragging_ = false; });
    divider_.add_controller(drag);
}

void BrowserSplitPages::dragTo(double x) {
    // The split is kept as a share of the width and not in pixels, so it carries over when the
    // window is resized. Measuring does not depend on it, so a new allocation is enough and no
    // resize is needed.
    fraction_ = SplitLayout::fractionAt(x, get_width());
    queue_allocate();
}

Gtk::SizeRequestMode BrowserSplitPages::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void BrowserSplitPages::measure_vfunc(Gtk::Orientation orientation,
                                      int,
                                      int& minimum,
                                      int& natural,
                                      int& minimumBaseline,
                                      int& naturalBaseline) const {
    // The panes share whatever width is offered, however narrow; height is
    // the tallest child's.
    minimum = 0;
    natural = 0;
    minimumBaseline = -1;
    naturalBaseline = -1;
    if (orientation == Gtk::Orientation::VERTICAL) {
        for (const Gtk::Widget* child :
             {static_cast<const Gtk::Widget*>(left_.get()), static_cast<const Gtk::Widget*>(&divider_),
              static_cast<const Gtk::Widget*>(right_.get())}) {
            int childMin = 0, childNat = 0, ignored = 0;
            // Measured without a width, as the widths are settled only at allocation.
            child->measure(orientation, -1, childMin, childNat, ignored, ignored);
            minimum = std::max(minimum, childMin);
            natural = std::max(natural, childNat);
        }
    }
}

void BrowserSplitPages::size_allocate_vfunc(int width, int height, int baseline) {
    layout_ = SplitLayout::make(width, fraction_);
    const int left = static_cast<int>(std::lround(layout_.left));
    const int divider = static_cast<int>(std::lround(layout_.divider));
    // The right pane takes what is left, so rounding opens no gap: at width 1001, a left of 496.5
    // rounds to 497 and with a divider of 8 leaves 496. The floor of 0 covers widths too small for
    // the other two.
    const int right = std::max(width - left - divider, 0);
    left_->size_allocate(Gtk::Allocation(0, 0, left, height), baseline);
    divider_.size_allocate(Gtk::Allocation(left, 0, divider, height), baseline);
    right_->size_allocate(Gtk::Allocation(left + divider, 0, right, height), baseline);
}

}  // namespace orvo
