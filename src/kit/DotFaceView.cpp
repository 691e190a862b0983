#include "kit/DotFaceView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include <gtkmm/snapshot.h>

#include "kit/Accent.h"
#include "kit/TimelineClock.h"
#include "kit/AccessibleName.h"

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
// A frame then only scales each mask by its cell's colour into the face's
// pixels, with no drawing library call per dot.
class DotMasks {
  public:
    DotMasks(double dot, double gap, int scale) : dot_(dot), gap_(gap), scale_(scale) {
        width_ = static_cast<int>(std::ceil(DotFaceView::width(dot, gap))) * scale;
        height_ = static_cast<int>(std::ceil(DotFaceView::height(dot, gap))) * scale;
        const double pitch = (dot + gap) * scale;
        const double d = dot * scale;
        for (int i = 0; i < DotFaceModel::count; ++i) {
            const double left = pitch * (i % DotFaceModel::columns);
            const double top = pitch * (i / DotFaceModel::columns);
            const double x0 = std::floor(left);
            const double y0 = std::floor(top);
            const int w = std::max(static_cast<int>(std::ceil(left + d - x0)), 1);
            const int h = std::max(static_cast<int>(std::ceil(top + d - y0)), 1);
            cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
            cairo_t* cr = cairo_create(mask);
            cairo_arc(cr, left - x0 + d / 2, top - y0 + d / 2, d / 2, 0, 2 * std::numbers::pi);
            cairo_fill(cr);
            cairo_destroy(cr);
            cairo_surface_flush(mask);
            Cell& cell = cells_[static_cast<std::size_t>(i)];
            cell.x = static_cast<int>(x0);
            cell.y = static_cast<int>(y0);
            // The face's pixels end where its last dot does; a dot's
            // rounding never reaches past them.
            cell.width = std::min(w, width_ - cell.x);
            cell.height = std::min(h, height_ - cell.y);
            const unsigned char* data = cairo_image_surface_get_data(mask);
            const int stride = cairo_image_surface_get_stride(mask);
            cell.coverage.reserve(static_cast<std::size_t>(cell.width * cell.height));
            for (int y = 0; y < cell.height; ++y)
                for (int x = 0; x < cell.width; ++x)
                    cell.coverage.push_back(data[y * stride + x]);
            cairo_surface_destroy(mask);
        }
    }

    bool fits(double dot, double gap, int scale) const {
        return dot == dot_ && gap == gap_ && scale == scale_;
    }

    int width() const { return width_; }
    int height() const { return height_; }

    // One dot's coverage of the face's pixels from (x, y), row by row.
    struct Cell {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> coverage;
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
    int width_ = 0;
    int height_ = 0;
    std::array<Cell, DotFaceModel::count> cells_{};
};

// `v` of 255 * 255 back to 0..255, rounded as a drawing library rounds it.
inline std::uint32_t div255(std::uint32_t v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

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
    AccessibleName::set(*this, "Tavvi");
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
    const DotMasks& masks = DotMasks::of(dot, gap, scale);
    const int pw = masks.width();
    const int ph = masks.height();
    // Premultiplied pixels in GDK's default memory format, which on this
    // byte order is one native 0xAARRGGBB word a pixel. Neighbouring dots
    // may share an edge pixel: a dot is laid over what is there.
    const std::size_t stride = static_cast<std::size_t>(pw) * 4;
    auto* pixels = static_cast<std::uint32_t*>(g_malloc0(stride * static_cast<std::size_t>(ph)));
    for (int i = 0; i < DotFaceModel::count; ++i) {
        const DotCell& cell = cells[static_cast<std::size_t>(i)];
        const Color c = cell.accent ? accent : Color{255, 255, 255};
        const double a = std::clamp(c.alpha * cell.opacity, 0.0, 1.0);
        if (a <= 0)
            continue;
        // The colour premultiplied, in 0..255.
        const std::uint32_t sa = static_cast<std::uint32_t>(std::lround(a * 255));
        const std::uint32_t sr = static_cast<std::uint32_t>(std::lround(c.red * a));
        const std::uint32_t sg = static_cast<std::uint32_t>(std::lround(c.green * a));
        const std::uint32_t sb = static_cast<std::uint32_t>(std::lround(c.blue * a));
        const auto& m = masks[i];
        const std::uint8_t* coverage = m.coverage.data();
        for (int y = 0; y < m.height; ++y) {
            std::uint32_t* row =
                pixels + static_cast<std::size_t>(m.y + y) * static_cast<std::size_t>(pw) + m.x;
            for (int x = 0; x < m.width; ++x) {
                const std::uint32_t k = *coverage++;
                if (!k)
                    continue;
                const std::uint32_t a1 = div255(sa * k);
                const std::uint32_t top =
                    a1 << 24 | div255(sr * k) << 16 | div255(sg * k) << 8 | div255(sb * k);
                const std::uint32_t under = row[x];
                // Only the edge pixels that two dots share have anything
                // under them; the rest take the dot's pixel as it is.
                if (!under) {
                    row[x] = top;
                    continue;
                }
                const std::uint32_t keep = 255 - a1;
                const auto over = [&](int shift) {
                    return std::min<std::uint32_t>(((top >> shift) & 0xFF) + div255(((under >> shift) & 0xFF) * keep),
                                                   255)
                           << shift;
                };
                row[x] = over(24) | over(16) | over(8) | over(0);
            }
        }
    }
    GBytes* bytes = g_bytes_new_take(pixels, stride * static_cast<std::size_t>(ph));
    GdkTexture* texture = gdk_memory_texture_new(pw, ph, GDK_MEMORY_DEFAULT, bytes, stride);
    g_bytes_unref(bytes);
    // The frame goes to the renderer as a picture of its own pixels, which
    // it copies as they are.
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(pw) / static_cast<float>(scale),
                           static_cast<float>(ph) / static_cast<float>(scale));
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
