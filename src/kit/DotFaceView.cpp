#include "kit/DotFaceView.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtkmm/snapshot.h>

#include "kit/Accent.h"
#include "kit/Paint.h"
#include "kit/TimelineClock.h"

namespace orvo {

namespace {

// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC.
constexpr double referenceOffset = 978307200.0;
constexpr double revealSpeed = 6.8;   // dot pitches a second
constexpr double revealLimit = 14.0;  // past this the whole face shows

double seconds(DotFaceView::Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

DotFaceView::DotFaceView(Mood mood,
                         double dot,
                         double gap,
                         int lookX,
                         std::optional<Clock::time_point> revealFrom,
                         std::optional<Reaction> reaction)
    : mood_(mood), dot_(dot), gap_(gap), lookX_(lookX), revealFrom_(revealFrom), reaction_(reaction) {
    set_can_target(false);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Tavvi", -1);
}

void DotFaceView::setMood(Mood mood) {
    mood_ = mood;
    queue_draw();
}

void DotFaceView::setLookX(int lookX) {
    lookX_ = lookX;
    queue_draw();
}

void DotFaceView::setRevealFrom(std::optional<Clock::time_point> revealFrom) {
    revealFrom_ = revealFrom;
    queue_draw();
}

void DotFaceView::setReaction(std::optional<Reaction> reaction) {
    reaction_ = reaction;
    queue_draw();
}

Mood DotFaceView::shownMood(Mood mood, const std::optional<Reaction>& reaction, Clock::time_point now) {
    return reaction && now < reaction->until ? reaction->mood : mood;
}

double DotFaceView::revealRadius(const std::optional<Clock::time_point>& revealFrom, Clock::time_point now) {
    if (!revealFrom)
        return std::numeric_limits<double>::infinity();
    const double e = seconds(now - *revealFrom) * revealSpeed;
    return e >= 0 && e < revealLimit ? e : std::numeric_limits<double>::infinity();
}

double DotFaceView::faceClock(Clock::time_point now) {
    const double sinceReference = seconds(now.time_since_epoch()) - referenceOffset;
    return std::fmod(sinceReference, 100000.0) * 9.0;
}

void DotFaceView::paint(const Glib::RefPtr<Gtk::Snapshot>& snapshot,
                        const DotFaceModel::Cells& cells,
                        double dot,
                        double gap,
                        Color accent) {
    const int w = static_cast<int>(std::ceil(width(dot, gap)));
    const int h = static_cast<int>(std::ceil(height(dot, gap)));
    auto cr = snapshot->append_cairo(Gdk::Rectangle(0, 0, w, h));
    const Color white{255, 255, 255};
    const double pitch = dot + gap;
    for (int i = 0; i < DotFaceModel::count; ++i) {
        const DotCell& cell = cells[static_cast<std::size_t>(i)];
        const double x = pitch * (i % DotFaceModel::columns) + dot / 2;
        const double y = pitch * (i / DotFaceModel::columns) + dot / 2;
        cr->arc(x, y, dot / 2, 0, 2 * std::numbers::pi);
        setSource(cr, cell.accent ? accent : white, cell.opacity);
        cr->fill();
    }
}

void DotFaceView::measure_vfunc(Gtk::Orientation orientation,
                                int,
                                int& minimum,
                                int& natural,
                                int& minimumBaseline,
                                int& naturalBaseline) const {
    const double size = orientation == Gtk::Orientation::HORIZONTAL ? width(dot_, gap_) : height(dot_, gap_);
    minimum = natural = static_cast<int>(std::ceil(size));
    minimumBaseline = naturalBaseline = -1;
}

void DotFaceView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const auto now = TimelineClock::shared().date();
    const auto cells = DotFaceModel::cells(shownMood(mood_, reaction_, now), faceClock(now), lookX_,
                                           revealRadius(revealFrom_, now));
    // The face keeps its own size and sits in the middle of a larger area.
    graphene_point_t offset =
        GRAPHENE_POINT_INIT(static_cast<float>((get_width() - width(dot_, gap_)) / 2),
                            static_cast<float>((get_height() - height(dot_, gap_)) / 2));
    snapshot->save();
    gtk_snapshot_translate(snapshot->gobj(), &offset);
    paint(snapshot, cells, dot_, gap_, Accent::of(*this));
    snapshot->restore();
}

}  // namespace orvo
