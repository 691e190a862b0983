#include "kit/DotFaceView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <numbers>

#include <gtkmm/snapshot.h>

#include "kit/Accent.h"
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

// The dots of one face size on a surface of one scale, drawn once: each
// cell's dot as an alpha mask placed on whole pixels, its own fraction of a
// pixel drawn into the mask, so a stamped dot is the dot a path would fill.
class DotMasks {
  public:
    DotMasks(double dot, double gap, int scale) : dot_(dot), gap_(gap), scale_(scale) {
        const double pitch = (dot + gap) * scale;
        const double d = dot * scale;
        for (int i = 0; i < DotFaceModel::count; ++i) {
            const double left = pitch * (i % DotFaceModel::columns);
            const double top = pitch * (i / DotFaceModel::columns);
            const double x0 = std::floor(left);
            const double y0 = std::floor(top);
            const int w = static_cast<int>(std::ceil(left + d - x0));
            const int h = static_cast<int>(std::ceil(top + d - y0));
            cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(w, 1), std::max(h, 1));
            cairo_t* cr = cairo_create(mask);
            cairo_arc(cr, left - x0 + d / 2, top - y0 + d / 2, d / 2, 0, 2 * std::numbers::pi);
            cairo_fill(cr);
            cairo_destroy(cr);
            cairo_surface_set_device_scale(mask, scale, scale);
            cells_[static_cast<std::size_t>(i)] = {mask, x0 / scale, y0 / scale};
        }
    }
    ~DotMasks() {
        for (auto& cell : cells_)
            cairo_surface_destroy(cell.mask);
    }
    DotMasks(const DotMasks&) = delete;
    DotMasks& operator=(const DotMasks&) = delete;

    bool fits(double dot, double gap, int scale) const {
        return dot == dot_ && gap == gap_ && scale == scale_;
    }

    struct Cell {
        cairo_surface_t* mask = nullptr;
        double x = 0;
        double y = 0;
    };
    const Cell& operator[](int i) const { return cells_[static_cast<std::size_t>(i)]; }

    // The masks for a face size, made on first use. The application shows
    // faces of a handful of sizes; the oldest set goes past a few more.
    static const DotMasks& of(double dot, double gap, int scale) {
        static std::deque<std::unique_ptr<DotMasks>> made;
        for (const auto& m : made)
            if (m->fits(dot, gap, scale))
                return *m;
        if (made.size() >= 16)
            made.pop_front();
        made.push_back(std::make_unique<DotMasks>(dot, gap, scale));
        return *made.back();
    }

  private:
    double dot_;
    double gap_;
    int scale_;
    std::array<Cell, DotFaceModel::count> cells_{};
};

}  // namespace

DotFaceView::DotFaceView(Mood mood,
                         double dot,
                         double gap,
                         int lookX,
                         std::optional<Clock::time_point> revealFrom,
                         std::optional<Reaction> reaction)
    : mood_(mood), dot_(dot), gap_(gap), lookX_(lookX), revealFrom_(revealFrom) {
    set_can_target(false);
    if (reaction)
        setReaction(reaction);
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
    reactionEnd_.cancel();
    // A ticking face sees the end on its next tick; a still one is told.
    const auto left = reaction ? reaction->until - Clock::now() : Clock::duration::zero();
    if (left > Clock::duration::zero())
        reactionEnd_ = Timer::after(std::chrono::ceil<std::chrono::milliseconds>(left), [this] { queue_draw(); });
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
                        Color accent,
                        int scale) {
    scale = std::max(scale, 1);
    const int w = static_cast<int>(std::ceil(width(dot, gap)));
    const int h = static_cast<int>(std::ceil(height(dot, gap)));
    // The frame goes to the renderer as a picture of its own pixels, not as
    // drawing to record and play back: a cairo node would be recorded,
    // played into a picture of its own and then copied all the same.
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale);
    cairo_surface_set_device_scale(pixels, scale, scale);
    cairo_t* cr = cairo_create(pixels);
    const DotMasks& masks = DotMasks::of(dot, gap, scale);
    const Color white{255, 255, 255};
    for (int i = 0; i < DotFaceModel::count; ++i) {
        const DotCell& cell = cells[static_cast<std::size_t>(i)];
        const Color c = cell.accent ? accent : white;
        cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha * cell.opacity);
        const auto& m = masks[i];
        cairo_mask_surface(cr, m.mask, m.x, m.y);
    }
    cairo_destroy(cr);
    cairo_surface_flush(pixels);
    const int stride = cairo_image_surface_get_stride(pixels);
    GBytes* bytes = g_bytes_new_with_free_func(cairo_image_surface_get_data(pixels),
                                               static_cast<gsize>(stride) * static_cast<gsize>(h * scale),
                                               reinterpret_cast<GDestroyNotify>(cairo_surface_destroy), pixels);
    // Cairo's ARGB32 is GDK's default memory format on this byte order.
    GdkTexture* texture = gdk_memory_texture_new(w * scale, h * scale, GDK_MEMORY_DEFAULT, bytes,
                                                 static_cast<gsize>(stride));
    g_bytes_unref(bytes);
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
    gtk_snapshot_append_texture(snapshot->gobj(), texture, &bounds);
    g_object_unref(texture);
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
    const bool still = isStill();
    const auto now = still ? Clock::now() : TimelineClock::shared().date();
    const auto cells = DotFaceModel::cells(shownMood(mood_, reaction_, now), still ? stillClock : faceClock(now),
                                           lookX_, still ? std::numeric_limits<double>::infinity()
                                                         : revealRadius(revealFrom_, now));
    // The face keeps its own size and sits in the middle of a larger area,
    // on whole pixels so that its dots are stamped, never resampled.
    const int scale = std::max(gtk_widget_get_scale_factor(gobj()), 1);
    const auto centred = [scale](double space) {
        return static_cast<float>(std::round(space / 2 * scale) / scale);
    };
    graphene_point_t offset =
        GRAPHENE_POINT_INIT(centred(get_width() - width(dot_, gap_)), centred(get_height() - height(dot_, gap_)));
    snapshot->save();
    gtk_snapshot_translate(snapshot->gobj(), &offset);
    paint(snapshot, cells, dot_, gap_, Accent::of(*this), scale);
    snapshot->restore();
}

}  // namespace orvo
