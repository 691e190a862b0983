#pragma once

#include <array>
#include <vector>

#include <cairomm/context.h>

#include "kit/Affine.h"

namespace orvo {

// A vector outline kept as plain values, so shapes can be computed and
// checked without drawing, then replayed into a cairo context.
class Path {
  public:
    enum class Verb { move, line, quad, cubic, close };
    struct Element {
        Verb verb;
        std::array<Point, 3> points{};  // the control points, then the end point
        bool operator==(const Element&) const = default;
    };

    void moveTo(Point p) { elements_.push_back({Verb::move, {p}}); }
    void lineTo(Point p) { elements_.push_back({Verb::line, {p}}); }
    void quadTo(Point control, Point end) { elements_.push_back({Verb::quad, {control, end}}); }
    void cubicTo(Point c1, Point c2, Point end) { elements_.push_back({Verb::cubic, {c1, c2, end}}); }
    void close() { elements_.push_back({Verb::close, {}}); }
    void append(const Path& other);

    const std::vector<Element>& elements() const { return elements_; }
    Path transformed(const Affine& t) const;

    // Adds the outline to the context's current path; quadratic segments
    // become their exact cubic equivalents.
    void addTo(const Cairo::RefPtr<Cairo::Context>& cr) const;

  private:
    std::vector<Element> elements_;
};

}  // namespace orvo
