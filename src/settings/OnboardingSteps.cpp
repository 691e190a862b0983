/*
 * Draws a row of pills whose widths and colours all derive from one animated position. setStep()
 * moves that position, each redraw request leads to snapshot_vfunc(), and there width() and lit()
 * turn the position into a shape and a brightness for each pill. Fractional positions blend
 * neighbouring steps.
 */
#include "settings/OnboardingSteps.h"

#include <algorithm>
#include <cmath>

#include <gtkmm/snapshot.h>

#include "core/Desk.h"

namespace orvo {

OnboardingSteps::OnboardingSteps() : position_(*this, 0.0, [this](double) { queue_draw(); }) {
    set_hexpand(true);
    set_halign(Gtk::Align::FILL);
}

void OnboardingSteps::setStep(int step) {
    step_ = std::clamp(step, 0, count - 1);
    position_.animate(step_, Motion::open);
}

double OnboardingSteps::width(int i, double at) {
    // At 1.25, pill 1 has nearness 0.75 and pill 2 has 0.25. Between the first and last step these
    // shares add up to 1, so the row's total width stays constant and measure_vfunc() can count
    // one long pill.
    const double nearness = std::clamp(1.0 - std::abs(at - i), 0.0, 1.0);
    return shortWidth + (longWidth - shortWidth) * nearness;
}

double OnboardingSteps::lit(int i, double at) {
    // Pills already passed stay lit: at 1.25, pills 0 and 1 give 1 and pill 2 gives 0.25.
    return std::clamp(at - i + 1.0, 0.0, 1.0);
}

void OnboardingSteps::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int&, int&)
    const {
    if (orientation == Gtk::Orientation::HORIZONTAL)
        minimum = natural = static_cast<int>(longWidth + (count - 1) * (shortWidth + spacing));
    else
        minimum = natural = static_cast<int>(height);
}

void OnboardingSteps::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double at = position_.value();
    const bool rtl = get_direction() == Gtk::TextDirection::RTL;
    double x = 0;
    for (int i = 0; i < count; ++i) {
        const double w = width(i, at);
        const double on = lit(i, at);
        // Dim is white at 20 %; lit is the sky token.
        auto mix = [&](double dim, double bright) { return (dim + (bright - dim) * on) / 255.0; };
        const double dimAlpha = 0.2;
        // GdkRGBA takes channels from 0 to 1, hence the division in mix; alpha is already on that
        // scale, so 0.25 lit gives 0.4.
        GdkRGBA colour{static_cast<float>(mix(255, Desk::sky.red)),
                       static_cast<float>(mix(255, Desk::sky.green)),
                       static_cast<float>(mix(255, Desk::sky.blue)),
                       static_cast<float>(dimAlpha + (1.0 - dimAlpha) * on)};
        // Right to left, the same offsets are measured from the right edge.
        const double left = rtl ? get_width() - x - w : x;
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(left), 0.f, static_cast<float>(w),
                                                    static_cast<float>(height));
        GskRoundedRect shape;
        gsk_rounded_rect_init_from_rect(&shape, &bounds, static_cast<float>(height / 2));
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &shape);
        gtk_snapshot_append_color(snapshot->gobj(), &colour, &bounds);
        gtk_snapshot_pop(snapshot->gobj());
        x += w + spacing;
    }
}

}  // namespace orvo
