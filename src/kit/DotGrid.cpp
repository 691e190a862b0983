#include "kit/DotGrid.h"

#include <numbers>

#include "kit/Paint.h"

namespace orvo::DotGrid {

std::vector<Point> centres(double width, double height) {
    std::vector<Point> out;
    for (double y = inset; y < height; y += spacing)
        for (double x = inset; x < width; x += spacing)
            out.push_back({x, y});
    return out;
}

void paint(const Cairo::RefPtr<Cairo::Context>& cr,
           double width,
           double height,
           Color ground,
           Color dot,
           double dotOpacity) {
    cr->save();
    cr->set_fill_rule(Cairo::Context::FillRule::WINDING);
    cr->set_antialias(Cairo::ANTIALIAS_DEFAULT);
    setSource(cr, ground);
    cr->rectangle(0, 0, width, height);
    cr->fill();
    for (const Point& p : centres(width, height)) {
        cr->move_to(p.x + diameter / 2, p.y);
        cr->arc(p.x, p.y, diameter / 2, 0, 2 * std::numbers::pi);
        cr->close_path();
    }
    setSource(cr, dot, dotOpacity);
    cr->fill();
    cr->restore();
}

}  // namespace orvo::DotGrid
