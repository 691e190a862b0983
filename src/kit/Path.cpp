/*
 * Stores, transforms and replays outlines as a flat list of verbs with their points. Transforming
 * yields a new path and leaves the source unchanged, while replaying walks the list in order,
 * since a segment starts where the one before it ended.
 */
#include "kit/Path.h"

namespace orvo {

namespace {

// Has to match how many points the building methods store for each verb.
int pointCount(Path::Verb verb) {
    switch (verb) {
        case Path::Verb::move:
        case Path::Verb::line:
            return 1;
        case Path::Verb::quad:
            return 2;
        case Path::Verb::cubic:
            return 3;
        case Path::Verb::close:
            return 0;
    }
    return 0;
}

}  // namespace

void Path::append(const Path& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

Path Path::transformed(const Affine& t) const {
    Path out;
    out.elements_.reserve(elements_.size());
    for (Element e : elements_) {
        // Only the points in use are mapped; a translation would otherwise move the unused zeros
        // and upset comparison of elements.
        for (int i = 0; i < pointCount(e.verb); ++i)
            e.points[i] = t.apply(e.points[i]);
        out.elements_.push_back(e);
    }
    return out;
}

void Path::addTo(const Cairo::RefPtr<Cairo::Context>& cr) const {
    // Tracked here because raising a quadratic to a cubic needs its start point, which the element
    // doesn't hold.
    Point current;
    Point start;
    for (const Element& e : elements_) {
        const auto& p = e.points;
        switch (e.verb) {
            case Verb::move:
                cr->move_to(p[0].x, p[0].y);
                current = start = p[0];
                break;
            case Verb::line:
                cr->line_to(p[0].x, p[0].y);
                current = p[0];
                break;
            case Verb::quad: {
                // From (0, 0) with control (3, 0) and end (3, 3), the cubic's controls are (2, 0)
                // and (3, 1).
                const Point c1{current.x + 2.0 / 3.0 * (p[0].x - current.x),
                               current.y + 2.0 / 3.0 * (p[0].y - current.y)};
                const Point c2{p[1].x + 2.0 / 3.0 * (p[0].x - p[1].x),
                               p[1].y + 2.0 / 3.0 * (p[0].y - p[1].y)};
                cr->curve_to(c1.x, c1.y, c2.x, c2.y, p[1].x, p[1].y);
                current = p[1];
                break;
            }
            case Verb::cubic:
                cr->curve_to(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
                current = p[2];
                break;
            case Verb::close:
                cr->close_path();
                // Closing returns to the start of the subpath, so a following quadratic must begin
                // there.
                current = start;
                break;
        }
    }
}

}  // namespace orvo
