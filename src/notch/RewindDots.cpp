/*
 * Draws all the dots in a single widget and turns pointer events into dot indexes. Two states are
 * kept apart: under_ follows the pointer and drives onEnter and onLeave, while hovered_ is set
 * through setHovered() and drives the spring diameters. A dot therefore grows when the owner calls
 * setHovered(), not from the pointer alone. dots_ and diameters_ run in parallel, and setDots()
 * brings them to the same length before they are indexed.
 */
#include "notch/RewindDots.h"

#include <cmath>

#include "kit/Motion.h"
#include "notch/RewindDotLayout.h"

namespace orvo {

RewindDots::RewindDots(double width) : width_(width) {
    set_has_tooltip(true);
    signal_query_tooltip().connect(
        [this](int x, int y, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
            const auto index = dotAt(x, y);
            // Returning false shows no tooltip, which covers the gaps and visits without a title.
            if (!index || dots_[*index].title.empty())
                return false;
            tooltip->set_text(dots_[*index].title);
            return true;
        },
        false);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double x, double y) { pointerAt(dotAt(x, y)); });
    motion->signal_motion().connect([this](double x, double y) { pointerAt(dotAt(x, y)); });
    motion->signal_leave().connect([this] { pointerAt(std::nullopt); });
    add_controller(motion);

    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    click->signal_released().connect([this](int presses, double x, double y) {
        const auto index = dotAt(x, y);
        // The second release of a double click arrives with a count of 2 and is passed over, so it
        // reports one click.
        if (presses == 1 && index && onClick)
            onClick(*index);
    });
    add_controller(click);
}

RewindDots::~RewindDots() = default;

void RewindDots::setDots(std::vector<Dot> dots) {
    dots_ = std::move(dots);
    // Springs are added or dropped at the end only; those at the remaining positions are kept.
    while (diameters_.size() > dots_.size())
        diameters_.pop_back();
    while (diameters_.size() < dots_.size())
        diameters_.push_back(std::make_unique<SpringValue>(*this, RewindDotLayout::restingDiameter,
                                                           [this](double) { queue_draw(); }));
    // An index past the new end is forgotten, as it would otherwise reach outside the vectors. No
    // callback is made for it.
    if (hovered_ && *hovered_ >= static_cast<int>(dots_.size()))
        hovered_.reset();
    if (under_ && *under_ >= static_cast<int>(dots_.size()))
        under_.reset();
    for (std::size_t i = 0; i < diameters_.size(); ++i)
        diameters_[i]->set(hovered_ == static_cast<int>(i) ? RewindDotLayout::hoveredDiameter
                                                           : RewindDotLayout::restingDiameter);
    queue_resize();
}

// An index out of range counts as none. Setting the same dot again returns early, so its running
// spring isn't started anew.
void RewindDots::setHovered(std::optional<int> index) {
    if (index && (*index < 0 || *index >= static_cast<int>(dots_.size())))
        index.reset();
    if (index == hovered_)
        return;
    if (hovered_)
        diameters_[*hovered_]->animate(RewindDotLayout::restingDiameter, Motion::bouncy);
    hovered_ = index;
    if (hovered_)
        diameters_[*hovered_]->animate(RewindDotLayout::hoveredDiameter, Motion::bouncy);
}

double RewindDots::diameter(int index) const {
    // A bad index throws; a negative one turns into a huge unsigned value and throws as well.
    return diameters_.at(static_cast<std::size_t>(index))->value();
}

void RewindDots::pointerAt(std::optional<int> index) {
    if (index == under_)
        return;
    // The new state is stored before the callbacks run, so a callback that leads back here
    // compares with the current dot. Going from dot 2 straight to dot 3 calls onLeave(2), then
    // onEnter(3).
    const auto left = under_;
    under_ = index;
    if (left && onLeave)
        onLeave(*left);
    if (index && onEnter)
        onEnter(*index);
}

std::optional<int> RewindDots::dotAt(double x, double y) const {
    return RewindDotLayout::dotAt(x, y, static_cast<int>(dots_.size()), width_);
}

Gtk::SizeRequestMode RewindDots::get_request_mode_vfunc() const {
    // The height follows from the width given at construction, not from the width offered by the
    // parent.
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void RewindDots::measure_vfunc(Gtk::Orientation orientation,
                               int,
                               int& minimum,
                               int& natural,
                               int& minimumBaseline,
                               int& naturalBaseline) const {
    const double size = orientation == Gtk::Orientation::HORIZONTAL
                            ? width_
                            : RewindDotLayout::height(static_cast<int>(dots_.size()), width_);
    // Rounded up so no part of a box is cut off: five dots at width 52 take two lines, 24 points
    // high. The -1 below means there is no baseline.
    minimum = natural = static_cast<int>(std::ceil(size));
    minimumBaseline = naturalBaseline = -1;
}

void RewindDots::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    for (std::size_t i = 0; i < dots_.size(); ++i) {
        const auto box = RewindDotLayout::place(static_cast<int>(i), width_);
        const double d = diameters_[i]->value();
        // Centres the dot in its box: a diameter of 6 leaves 2 points on each side. Should a
        // spring pass 10, the offset turns negative and the dot stays centred.
        const double x = box.x + (RewindDotLayout::box - d) / 2.0;
        const double y = box.y + (RewindDotLayout::box - d) / 2.0;
        const Color& c = dots_[i].color;
        GdkRGBA rgba{c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, static_cast<float>(c.alpha)};
        GskRoundedRect circle;
        const graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(y),
                                                          static_cast<float>(d), static_cast<float>(d));
        // A radius of half the side makes the square clip a circle. Each push needs its pop within
        // the same pass.
        gsk_rounded_rect_init_from_rect(&circle, &bounds, static_cast<float>(d / 2.0));
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &circle);
        gtk_snapshot_append_color(snapshot->gobj(), &rgba, &bounds);
        gtk_snapshot_pop(snapshot->gobj());
    }
}

}  // namespace orvo
