/*
 * Blends the editor's colours from one look to the next and puts them on screen as a style sheet.
 * show() sets the two ends of a move in from_ and to_, then either paints the end at once or lets
 * the spring in progress_ call paint() as it moves. paint() keeps the blend it made in shown_,
 * which is where the next animated move starts.
 */
#include "settings/ProfileEditorLook.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/ProfileLook.h"
#include "kit/Motion.h"

namespace orvo {
namespace {

// The difference is taken as an int, so falling values work too: 200 to 100 at 0.25 gives 175.
// Progress must lie in 0 to 1, or the result may not fit a byte.
std::uint8_t mixed(std::uint8_t from, std::uint8_t to, double progress) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * progress));
}

Color mixed(const Color& from, const Color& to, double progress) {
    return {mixed(from.red, to.red, progress), mixed(from.green, to.green, progress),
            mixed(from.blue, to.blue, progress), 1.0};
}

std::string rgb(const Color& color, double alpha = 1.0) {
    return "rgba(" + std::to_string(color.red) + ", " + std::to_string(color.green) + ", " +
           std::to_string(color.blue) + ", " + std::to_string(alpha) + ")";
}

}  // namespace

ProfileEditorLook::ProfileEditorLook(Gtk::Widget& owner)
    : provider_(Gtk::CssProvider::create()),
      progress_(owner, 1.0, [this](double progress) { paint(progress); }) {}

ProfileEditorLook::Colors ProfileEditorLook::colorsOf(int look, int ringed) {
    const auto& looks = ProfileLook::all();
    // Clamped while still signed, since a negative index cast to size_t would become huge.
    const auto& chosen = looks[static_cast<std::size_t>(std::clamp(look, 0, static_cast<int>(looks.size()) - 1))];
    Colors colors{chosen.frame, chosen.deep, chosen.color, {}};
    if (ringed >= 0 && ringed < static_cast<int>(colors.rings.size()))
        colors.rings[static_cast<std::size_t>(ringed)] = 1.0;
    return colors;
}

void ProfileEditorLook::addPart(Gtk::Widget& widget) {
    // Above the editor's own sheet, which holds the colours of the looks at rest.
    widget.get_style_context()->add_provider(provider_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void ProfileEditorLook::show(int look, int ringed, bool animated) {
    to_ = colorsOf(look, ringed);
    if (!animated) {
        from_ = to_;
        progress_.set(1.0);
        paint(1.0);
        return;
    }
    // From the colours on show, so a change in the middle of another one
    // carries on from where that one stands.
    from_ = shown_;
    progress_.set(0.0);
    progress_.animate(1.0, Motion::snappy);
}

void ProfileEditorLook::paint(double progress) {
    // The spring overshoots its target a little; colours stop at it.
    const double t = std::clamp(progress, 0.0, 1.0);
    Colors now{mixed(from_.frame, to_.frame, t), mixed(from_.deep, to_.deep, t), mixed(from_.color, to_.color, t), {}};
    for (std::size_t i = 0; i < now.rings.size(); ++i)
        now.rings[i] = from_.rings[i] + (to_.rings[i] - from_.rings[i]) * t;
    // While the spring overshoots, t stays at 1 and the colours repeat, so the sheet isn't parsed
    // again. painted_ lets the first call through even if its colours equal the initial shown_.
    if (painted_ && now == shown_)
        return;
    painted_ = true;
    shown_ = now;
    std::string sheet = ".preview { background: " + rgb(now.frame) + "; }\n" +
                        ".side-label { color: " + rgb(now.deep) + "; }\n" +
                        ".badge { background: " + rgb(now.color) + "; }\n" +
                        "button.icon-cell.selected { background: " + rgb(now.color) + "; color: white; }\n" +
                        "button.primary { background: " + rgb(now.color) + "; color: white; }\n";
    const auto& looks = ProfileLook::all();
    // Each look reads the ring of the same index, so there may be no more looks than the twelve
    // entries of rings.
    for (std::size_t i = 0; i < looks.size(); ++i)
        sheet += "button.swatch.look-" + std::to_string(i) + " { outline-color: " + rgb(looks[i].color, now.rings[i]) +
                 "; }\n";
    provider_->load_from_data(sheet);
}

}  // namespace orvo
