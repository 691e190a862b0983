/*
 * Lays out the dot grid in two ways that must agree: centres lists the points, while append paints
 * them by repeating a single cell. Both work from the same spacing and inset, and both drop a dot
 * whose centre falls on the far edge.
 */
#include "kit/DotGrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvo::DotGrid {

std::vector<Point> centres(double width, double height) {
    std::vector<Point> out;
    // Strict bounds: a side of 10 or less yields no points.
    for (double y = inset; y < height; y += spacing)
        for (double x = inset; x < width; x += spacing)
            out.push_back({x, y});
    return out;
}

void append(GtkSnapshot* snapshot, int width, int height, Color ground, Color dot, double dotOpacity) {
    if (width <= 0 || height <= 0)
        return;
    const GdkRGBA groundColour{ground.red / 255.0f, ground.green / 255.0f, ground.blue / 255.0f,
                               static_cast<float>(ground.alpha)};
    const graphene_rect_t area =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    gtk_snapshot_append_color(snapshot, &groundColour, &area);

    // The cells reach to the last row and column of centres strictly inside
    // the area, so a dot centred on its edge is left out as a whole.
    const auto lastCentre = [](int extent) {
        // For an extent of 110, ceil(100 / 20 - 1) is 4, so the last centre is 90 and the cells
        // end at 100; the dot at 110 is dropped.
        return inset + std::ceil((extent - inset) / spacing - 1) * spacing;
    };
    const double dotsWidth = std::min<double>(width, lastCentre(width) + spacing / 2);
    const double dotsHeight = std::min<double>(height, lastCentre(height) + spacing / 2);
    // Too small for any dot, but the ground is already down.
    if (width <= inset || height <= inset || dotsWidth <= 0 || dotsHeight <= 0)
        return;
    const graphene_rect_t dots =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(dotsWidth), static_cast<float>(dotsHeight));
    const graphene_rect_t cell =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(spacing), static_cast<float>(spacing));
    gtk_snapshot_push_repeat(snapshot, &dots, &cell);
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &cell);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_new_sub_path(cr);
    cairo_arc(cr, inset, inset, diameter / 2, 0, 2 * std::numbers::pi);
    cairo_set_source_rgba(cr, dot.red / 255.0, dot.green / 255.0, dot.blue / 255.0, dot.alpha * dotOpacity);
    cairo_fill(cr);
    // Ends the drawing into the cell, which must happen before the pop closes the repeat.
    cairo_destroy(cr);
    gtk_snapshot_pop(snapshot);
}

}  // namespace orvo::DotGrid
