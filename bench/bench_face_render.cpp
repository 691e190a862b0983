// What one face frame costs GTK 4.8's cairo renderer on X11, piece by piece.
// The renderer draws the window's whole node tree into a pixmap the size of
// the damaged area's extents, clipped to the damaged rectangles; this program
// does the same on the display it runs on, for the two faces of a resting
// window (the top bar's button, 1.6-point dots, and the notch's pill,
// 2-point dots) and for what lies under them, and prints the processor time
// of each piece per frame:
// - nothing: the pixmap and the clip alone;
// - the bare GTK window's frame (bench_idle --floor-window): two areas
//   filled with a translucent colour;
// - the two faces as the application draws them each frame: their cells,
//   stamped into a new picture each (DotFaceView::paint), drawn;
// - the same faces' nodes drawn again, made once (the renderer's share);
// - a button's rounded background under a face as CSS draws it (a rounded
//   clip around a colour, twice: the button and the face's tile), and the
//   same drawn from a picture made once;
// - the window's dotted ground (a colour and a repeated cell).
// Each figure is the best mean of several batches of frames, in processor
// time of this process, so that a busy machine's waits don't count.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <numbers>
#include <tuple>
#include <vector>

#include <gtkmm.h>
#include <gtkmm/init.h>

#include "core/Desk.h"
#include "kit/DotFaceModel.h"
#include "kit/DotFaceView.h"
#include "kit/DotGrid.h"

// After gtkmm's headers: Xlib's macros clash with their names.
#include <cairo-xlib.h>
#include <gdk/x11/gdkx.h>

using namespace orvo;

namespace {

double cpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

struct Face {
    double dot;
    double gap;
    float x;
    float y;
};
// Where the faces of a resting 1280 x 820 window sit, in its surface.
const Face faces[] = {{1.6, 0.4, 1032, 20}, {2.0, 0.5, 862, 12}};

cairo_rectangle_int_t boxOf(const Face& f) {
    return {static_cast<int>(f.x), static_cast<int>(f.y),
            static_cast<int>(std::ceil(DotFaceView::width(f.dot, f.gap))),
            static_cast<int>(std::ceil(DotFaceView::height(f.dot, f.gap)))};
}

GskRenderNode* translated(GskRenderNode* node, float x, float y) {
    const graphene_point_t at = GRAPHENE_POINT_INIT(x, y);
    GskTransform* move = gsk_transform_translate(nullptr, &at);
    GskRenderNode* out = gsk_transform_node_new(node, move);
    gsk_transform_unref(move);
    gsk_render_node_unref(node);
    return out;
}

GskRenderNode* group(std::vector<GskRenderNode*> nodes) {
    GskRenderNode* out = gsk_container_node_new(nodes.data(), static_cast<guint>(nodes.size()));
    for (GskRenderNode* n : nodes)
        gsk_render_node_unref(n);
    return out;
}

// The faces' frame at `frame`, each placed where it shows.
GskRenderNode* faceFrame(int frame) {
    std::vector<GskRenderNode*> nodes;
    for (const Face& f : faces) {
        auto snapshot = Gtk::Snapshot::create();
        const auto cells = DotFaceModel::cells(Mood::idle, frame * 0.27, 0, 1e9);
        DotFaceView::paint(snapshot, cells, f.dot, f.gap, Desk::sky);
        GskRenderNode* node = gtk_snapshot_free_to_node(GTK_SNAPSHOT(g_object_ref(snapshot->gobj())));
        nodes.push_back(translated(node, f.x, f.y));
    }
    return group(nodes);
}

// The bare window's frame: each area filled with a colour of the frame.
GskRenderNode* floorFrame(int frame) {
    std::vector<GskRenderNode*> nodes;
    for (const Face& f : faces) {
        const auto box = boxOf(f);
        const graphene_rect_t area = GRAPHENE_RECT_INIT(static_cast<float>(box.x), static_cast<float>(box.y),
                                                        static_cast<float>(box.width),
                                                        static_cast<float>(box.height));
        GskRenderNode* node = gsk_cairo_node_new(&area);
        cairo_t* cr = gsk_cairo_node_get_draw_context(node);
        cairo_set_source_rgba(cr, 1, 1, 1, (frame % 10) / 10.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        nodes.push_back(node);
    }
    return group(nodes);
}

void roundedPath(cairo_t* cr, const graphene_rect_t& r, double radius) {
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    constexpr double pi = std::numbers::pi;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -pi / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, pi / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, pi / 2, pi);
    cairo_arc(cr, x + radius, y + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

// The top bar button's background and its face's tile around the first face.
const graphene_rect_t button = GRAPHENE_RECT_INIT(1023, 15, 92, 32);
const graphene_rect_t tile = GRAPHENE_RECT_INIT(1029, 17, 32, 28);
const GdkRGBA buttonColour{0.16f, 0.17f, 0.2f, 1};
const GdkRGBA tileColour{0.1f, 0.11f, 0.13f, 1};

GskRenderNode* cssBackground() {
    std::vector<GskRenderNode*> nodes;
    for (const auto& [rect, colour, radius] :
         {std::tuple{button, buttonColour, 16.0f}, std::tuple{tile, tileColour, 10.0f}}) {
        GskRoundedRect clip;
        gsk_rounded_rect_init_from_rect(&clip, &rect, radius);
        GskRenderNode* fill = gsk_color_node_new(&colour, &rect);
        nodes.push_back(gsk_rounded_clip_node_new(fill, &clip));
        gsk_render_node_unref(fill);
    }
    return group(nodes);
}

GskRenderNode* pictureBackground() {
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(button.size.width),
                                                         static_cast<int>(button.size.height));
    cairo_surface_set_device_offset(pixels, -button.origin.x, -button.origin.y);
    cairo_t* cr = cairo_create(pixels);
    for (const auto& [rect, colour, radius] :
         {std::tuple{button, buttonColour, 16.0}, std::tuple{tile, tileColour, 10.0}}) {
        gdk_cairo_set_source_rgba(cr, &colour);
        roundedPath(cr, rect, radius);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    GskRenderNode* node = gsk_cairo_node_new(&button);
    cairo_t* paint = gsk_cairo_node_get_draw_context(node);
    cairo_set_source_surface(paint, pixels, 0, 0);
    cairo_paint(paint);
    cairo_destroy(paint);
    cairo_surface_destroy(pixels);
    return node;
}

GskRenderNode* dottedGround() {
    auto snapshot = Gtk::Snapshot::create();
    DotGrid::append(snapshot->gobj(), 1270, 810, Desk::paper, Desk::ink, 0.12);
    GskRenderNode* node = gtk_snapshot_free_to_node(GTK_SNAPSHOT(g_object_ref(snapshot->gobj())));
    return translated(node, 5, 5);
}

// Draws frames as the renderer does into `window`, each made by `frameAt`
// (or the same node each time), and returns the best mean per frame.
double measure(Display* display, cairo_surface_t* window, const std::function<GskRenderNode*(int)>& frameAt) {
    std::vector<cairo_rectangle_int_t> rects;
    for (const Face& f : faces)
        rects.push_back(boxOf(f));
    cairo_region_t* damage = cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(damage, &extents);
    constexpr int batch = 200;
    constexpr int batches = 12;
    double best = 1e300;
    int frame = 0;
    for (int b = 0; b < batches; ++b) {
        const double start = cpuMicros();
        for (int i = 0; i < batch; ++i, ++frame) {
            GskRenderNode* node = frameAt(frame);
            cairo_surface_t* paint =
                cairo_surface_create_similar(window, CAIRO_CONTENT_COLOR_ALPHA, extents.width, extents.height);
            cairo_surface_set_device_offset(paint, -extents.x, -extents.y);
            cairo_t* cr = cairo_create(paint);
            gdk_cairo_region(cr, damage);
            cairo_clip(cr);
            gsk_render_node_draw(node, cr);
            cairo_destroy(cr);
            // Onto the window, as a frame ends.
            cairo_t* out = cairo_create(window);
            cairo_set_source_surface(out, paint, 0, 0);
            gdk_cairo_region(out, damage);
            cairo_clip(out);
            cairo_set_operator(out, CAIRO_OPERATOR_SOURCE);
            cairo_paint(out);
            cairo_destroy(out);
            cairo_surface_flush(window);
            cairo_surface_destroy(paint);
            gsk_render_node_unref(node);
        }
        XSync(display, False);
        // The first batch warms caches up.
        if (b > 0)
            best = std::min(best, (cpuMicros() - start) / batch);
    }
    cairo_region_destroy(damage);
    return best;
}

}  // namespace

int main() {
    if (!gtk_init_check()) {
        std::printf("no display: run under X11 or xvfb-run\n");
        return 0;
    }
    Gtk::init_gtkmm_internals();
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(gdkDisplay)) {
        std::printf("not an X11 display: the cairo renderer's X11 drawing is what is measured\n");
        return 0;
    }
    Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
    const Window xwindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1280, 820, 0, 0, 0);
    XMapWindow(display, xwindow);
    XSync(display, False);
    cairo_surface_t* window =
        cairo_xlib_surface_create(display, xwindow, DefaultVisual(display, DefaultScreen(display)), 1280, 820);

    const auto kept = [](GskRenderNode* node) {
        return [node](int) { return gsk_render_node_ref(node); };
    };
    GskRenderNode* empty = group({});
    GskRenderNode* madeFaces = faceFrame(0);
    GskRenderNode* css = cssBackground();
    GskRenderNode* picture = pictureBackground();
    GskRenderNode* ground = dottedGround();

    struct Row {
        const char* what;
        std::function<GskRenderNode*(int)> frame;
    };
    const Row rows[] = {
        {"nothing (the frame's pixmap and clip)", kept(empty)},
        {"the bare GTK window's two areas", floorFrame},
        {"the two faces, painted and drawn", faceFrame},
        {"the two faces' nodes, drawn only", kept(madeFaces)},
        {"a button's rounded background (CSS)", kept(css)},
        {"the same from a prepared picture", kept(picture)},
        {"the window's dotted ground", kept(ground)},
    };
    std::printf("one face frame under the cairo renderer on X11, processor time per frame\n");
    for (const Row& row : rows)
        std::printf("  %-40s %7.1f us\n", row.what, measure(display, window, row.frame));

    for (GskRenderNode* node : {empty, madeFaces, css, picture, ground})
        gsk_render_node_unref(node);
    cairo_surface_destroy(window);
    XDestroyWindow(display, xwindow);
    return 0;
}
