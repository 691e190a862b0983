#include "kit/DrawnSymbol.h"

#include <algorithm>
#include <numbers>

#include <gtkmm/snapshot.h>

namespace orvo {

namespace {

constexpr double strokeWidth = 1.5;

}  // namespace

DrawnSymbol::DrawnSymbol(Shape shape, int side) : shape_(shape), side_(side) {
    set_can_target(false);
    set_focusable(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void DrawnSymbol::setShape(Shape shape) {
    if (shape == shape_)
        return;
    shape_ = shape;
    queue_draw();
}

void DrawnSymbol::measure_vfunc(Gtk::Orientation,
                                int,
                                int& minimum,
                                int& natural,
                                int& minimumBaseline,
                                int& naturalBaseline) const {
    minimum = natural = side_;
    minimumBaseline = naturalBaseline = -1;
}

void DrawnSymbol::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double w = get_width();
    const double h = get_height();
    if (w <= 0 || h <= 0)
        return;
    const double s = std::min<double>(side_, std::min(w, h));
    auto cr = snapshot->append_cairo(Gdk::Rectangle(0, 0, get_width(), get_height()));
    const Gdk::RGBA colour = get_style_context()->get_color();
    cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), colour.get_alpha());
    cr->translate((w - s) / 2, (h - s) / 2);
    // Drawn on a 16-unit grid scaled to the side, with strokes one and a
    // half pixels wide whatever the side.
    cr->scale(s / 16.0, s / 16.0);
    cr->set_line_width(strokeWidth * 16.0 / std::max(s, 1.0));
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->set_line_join(Cairo::Context::LineJoin::ROUND);
    switch (shape_) {
        case Shape::trayArrowDown:
            // The arrow's shaft and head, ending above the tray's floor.
            cr->move_to(8, 1.5);
            cr->line_to(8, 10);
            cr->move_to(4.5, 6.8);
            cr->line_to(8, 10.3);
            cr->line_to(11.5, 6.8);
            cr->stroke();
            // The tray: two short walls and the floor.
            cr->move_to(1.8, 10);
            cr->line_to(1.8, 14.2);
            cr->line_to(14.2, 14.2);
            cr->line_to(14.2, 10);
            cr->stroke();
            break;
        case Shape::globe:
            cr->arc(8, 8, 6.4, 0, 2 * std::numbers::pi);
            cr->stroke();
            // One meridian, as an ellipse through the poles.
            cr->save();
            cr->translate(8, 8);
            cr->scale(0.45, 1);
            cr->arc(0, 0, 6.4, 0, 2 * std::numbers::pi);
            cr->restore();
            cr->stroke();
            cr->move_to(1.6, 8);
            cr->line_to(14.4, 8);
            cr->stroke();
            break;
        case Shape::bookOpen:
        case Shape::bookOpenFilled: {
            // Each page bows down a little towards the spine. Filled pages
            // leave a gap at the spine so the two still read as pages.
            const bool filled = shape_ == Shape::bookOpenFilled;
            const double inner = filled ? 0.7 : 0;
            for (double side : {-1.0, 1.0}) {
                const double spine = 8 + side * inner;
                cr->move_to(spine, 3.6);
                cr->curve_to(spine + side * (4.5 - inner), 2.2, 8 + side * 5.5, 2.6, 8 + side * 6.5, 3.2);
                cr->line_to(8 + side * 6.5, 13.2);
                cr->curve_to(8 + side * 5.5, 12.6, spine + side * (4.5 - inner), 12.4, spine, 13.8);
                cr->close_path();
                if (filled)
                    cr->fill();
                else
                    cr->stroke();
            }
            break;
        }
        case Shape::bookClosed: {
            // The cover with rounded corners, the spine's edge and the line
            // of the pages' ends along the bottom.
            const double left = 2.8, top = 1.6, right = 13.2, bottom = 14.4, r = 1.4;
            cr->move_to(left + r, top);
            cr->line_to(right - r, top);
            cr->arc(right - r, top + r, r, -std::numbers::pi / 2, 0);
            cr->line_to(right, bottom - r);
            cr->arc(right - r, bottom - r, r, 0, std::numbers::pi / 2);
            cr->line_to(left + r, bottom);
            cr->arc(left + r, bottom - r, r, std::numbers::pi / 2, std::numbers::pi);
            cr->line_to(left, top + r);
            cr->arc(left + r, top + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
            cr->close_path();
            cr->stroke();
            cr->move_to(5.6, top);
            cr->line_to(5.6, bottom);
            cr->move_to(5.6, 11.6);
            cr->line_to(right, 11.6);
            cr->stroke();
            break;
        }
    }
}

}  // namespace orvo
