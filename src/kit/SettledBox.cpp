#include "kit/SettledBox.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <vector>

#include <gtk/gtk.h>
#include <glibmm/main.h>
#include <gtkmm/snapshot.h>

namespace orvo {

namespace {

bool drawnByCairo(GtkWidget* widget) {
    GtkNative* native = gtk_widget_get_native(widget);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    return renderer && GSK_IS_CAIRO_RENDERER(renderer);
}

// One drawing prepared as pixels on whole device pixels, shadows past the
// child's edges included, in a node the renderer paints as it is.
GskRenderNode* pictureOf(GskRenderNode* drawing, int scaleFactor) {
    const double scale = scaleFactor;
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(drawing, &bounds);
    const double left = std::floor(bounds.origin.x * scale);
    const double top = std::floor(bounds.origin.y * scale);
    const double right = std::ceil((bounds.origin.x + bounds.size.width) * scale);
    const double bottom = std::ceil((bounds.origin.y + bounds.size.height) * scale);
    const int width = static_cast<int>(right - left);
    const int height = static_cast<int>(bottom - top);
    if (width <= 0 || height <= 0)
        return nullptr;
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pixels);
        return nullptr;
    }
    cairo_surface_set_device_scale(pixels, scale, scale);
    cairo_surface_set_device_offset(pixels, -left, -top);
    cairo_t* cr = cairo_create(pixels);
    gsk_render_node_draw(drawing, cr);
    cairo_destroy(cr);
    cairo_surface_flush(pixels);

    const graphene_rect_t area =
        GRAPHENE_RECT_INIT(static_cast<float>(left / scale), static_cast<float>(top / scale),
                           static_cast<float>(width / scale), static_cast<float>(height / scale));
    GskRenderNode* picture = gsk_cairo_node_new(&area);
    cairo_t* paint = gsk_cairo_node_get_draw_context(picture);
    // The pixels' own device offset puts them where they were drawn.
    cairo_set_source_surface(paint, pixels, 0, 0);
    cairo_paint(paint);
    cairo_destroy(paint);
    cairo_surface_destroy(pixels);
    return picture;
}

// Whether the drawing has at least `wanted` nodes, counted no further.
bool hasNodes(GskRenderNode* node, double wanted) {
    double counted = 0;
    std::vector<GskRenderNode*> open{node};
    while (!open.empty() && counted < wanted) {
        GskRenderNode* n = open.back();
        open.pop_back();
        ++counted;
        switch (gsk_render_node_get_node_type(n)) {
            case GSK_CONTAINER_NODE:
                for (guint i = 0; i < gsk_container_node_get_n_children(n); ++i)
                    open.push_back(gsk_container_node_get_child(n, i));
                break;
            case GSK_TRANSFORM_NODE:
                open.push_back(gsk_transform_node_get_child(n));
                break;
            case GSK_OPACITY_NODE:
                open.push_back(gsk_opacity_node_get_child(n));
                break;
            case GSK_COLOR_MATRIX_NODE:
                open.push_back(gsk_color_matrix_node_get_child(n));
                break;
            case GSK_REPEAT_NODE:
                open.push_back(gsk_repeat_node_get_child(n));
                break;
            case GSK_CLIP_NODE:
                open.push_back(gsk_clip_node_get_child(n));
                break;
            case GSK_ROUNDED_CLIP_NODE:
                open.push_back(gsk_rounded_clip_node_get_child(n));
                break;
            case GSK_SHADOW_NODE:
                open.push_back(gsk_shadow_node_get_child(n));
                break;
            case GSK_BLEND_NODE:
                open.push_back(gsk_blend_node_get_bottom_child(n));
                open.push_back(gsk_blend_node_get_top_child(n));
                break;
            case GSK_CROSS_FADE_NODE:
                open.push_back(gsk_cross_fade_node_get_start_child(n));
                open.push_back(gsk_cross_fade_node_get_end_child(n));
                break;
            case GSK_BLUR_NODE:
                open.push_back(gsk_blur_node_get_child(n));
                break;
            case GSK_DEBUG_NODE:
                open.push_back(gsk_debug_node_get_child(n));
                break;
            default:
                break;
        }
    }
    return counted >= wanted;
}

// Whether picturing the drawing spares the renderer more than it costs: a
// picture is drawn like one node, but made by drawing every pixel.
bool worthPicturing(GskRenderNode* drawing, int scale) {
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(drawing, &bounds);
    const double pixels = static_cast<double>(bounds.size.width) * bounds.size.height * scale * scale;
    return hasNodes(drawing, std::max(1.0, pixels / SettledBox::pixelsPerNode));
}

// The toplevel surface the widget shows on, when somebody can see it; none
// while it is unmapped or minimised (a window manager may keep a minimised
// window mapped and only mark it hidden).
GdkSurface* shownSurface(GtkWidget* widget, GdkSurface** toplevel) {
    GtkNative* native = gtk_widget_get_native(widget);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    while (surface && GDK_IS_POPUP(surface))
        surface = gdk_popup_get_parent(GDK_POPUP(surface));
    *toplevel = surface;
    if (!surface || !gdk_surface_get_mapped(surface))
        return nullptr;
    if (GDK_IS_TOPLEVEL(surface) && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED))
        return nullptr;
    return surface;
}

}  // namespace

// The boxes with pictures due, in the order they asked; each turn of the
// main loop at idle priority makes one picture of the first, which goes to
// the end while it has more due. Input, frames and calls from other
// processes come first, and between two pictures.
struct SettledBox::Turns {
    static Turns& shared() {
        static Turns turns;
        return turns;
    }

    void ask(SettledBox* box) {
        if (std::find(waiting.begin(), waiting.end(), box) == waiting.end())
            waiting.push_back(box);
        if (!idle.connected())
            idle = Glib::signal_idle().connect(sigc::mem_fun(*this, &Turns::turn), Glib::PRIORITY_DEFAULT_IDLE);
    }

    void forget(SettledBox* box) {
        std::erase(waiting, box);
        if (waiting.empty())
            idle.disconnect();
    }

    bool turn() {
        if (waiting.empty())
            return false;
        SettledBox* box = waiting.front();
        waiting.pop_front();
        if (box->makeOnePicture())
            waiting.push_back(box);
        return !waiting.empty();
    }

    std::deque<SettledBox*> waiting;
    sigc::connection idle;
};

void SettledBox::Child::clear() {
    if (drawing)
        gsk_render_node_unref(drawing);
    if (picture)
        gsk_render_node_unref(picture);
    drawing = node = picture = nullptr;
    pictureShown = false;
}

SettledBox::SettledBox(Gtk::Orientation orientation, int spacing) : Gtk::Box(orientation, spacing) {}

SettledBox::~SettledBox() {
    forget();
}

void SettledBox::forget() {
    settled_.cancel();
    Turns::shared().forget(this);
    stopAwaiting();
    for (auto& child : children_)
        child.clear();
    children_.clear();
}

SettledBox::Drawn SettledBox::drawnAs(const Gtk::Widget& child) const {
    for (const auto& c : children_)
        if (c.widget == child.gobj())
            return c.pictureShown ? Drawn::picture : Drawn::live;
    return Drawn::nothing;
}

void SettledBox::on_unrealize() {
    // A new surface may come with another renderer.
    forget();
    Gtk::Box::on_unrealize();
}

void SettledBox::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkWidget* self = GTK_WIDGET(gobj());
    if (!drawnByCairo(self)) {
        forget();
        Gtk::Box::snapshot_vfunc(snapshot);
        return;
    }
    // The children as GTK draws them now, each its kept node where it hasn't
    // changed, moved to its place; all in one drawing (this runs on every
    // frame of a face inside), told apart by a mark after each child, as a
    // child may draw nothing.
    static GskRenderNode* const mark = gsk_container_node_new(nullptr, 0);
    GtkSnapshot* all = gtk_snapshot_new();
    for (GtkWidget* widget = gtk_widget_get_first_child(self); widget; widget = gtk_widget_get_next_sibling(widget)) {
        gtk_widget_snapshot_child(self, widget, all);
        gtk_snapshot_append_node(all, mark);
    }
    GskRenderNode* drawn = gtk_snapshot_free_to_node(all);
    if (!drawn)
        return;
    const int scale = std::max(get_scale_factor(), 1);
    std::vector<Child>& now = drawing_;
    now.clear();
    now.reserve(children_.size());
    bool waiting = false;
    std::optional<std::chrono::steady_clock::time_point> changed;
    GtkWidget* widget = gtk_widget_get_first_child(self);
    const guint count = gsk_render_node_get_node_type(drawn) == GSK_CONTAINER_NODE
                            ? gsk_container_node_get_n_children(drawn)
                            : 0;
    std::size_t kept = 0;
    for (guint i = 0; i < count && widget; ++i) {
        GskRenderNode* drawing = gsk_container_node_get_child(drawn, i);
        if (drawing == mark) {
            widget = gtk_widget_get_next_sibling(widget);
            continue;
        }
        GskRenderNode* node = drawing;
        float dx = 0, dy = 0;
        if (gsk_render_node_get_node_type(drawing) == GSK_TRANSFORM_NODE) {
            GskTransform* transform = gsk_transform_node_get_transform(drawing);
            if (gsk_transform_get_category(transform) >= GSK_TRANSFORM_CATEGORY_2D_TRANSLATE) {
                gsk_transform_to_translate(transform, &dx, &dy);
                node = gsk_transform_node_get_child(drawing);
            }
        }
        // The child's entry of the last drawing: children keep their order.
        Child child;
        for (std::size_t k = kept; k < children_.size(); ++k) {
            if (children_[k].widget == widget) {
                child = children_[k];
                children_[k] = Child{};
                kept = k + 1;
                break;
            }
        }
        if (!(child.drawing && child.node == node && child.dx == dx && child.dy == dy && child.scale == scale)) {
            child.clear();
            child.widget = widget;
            child.drawing = gsk_render_node_ref(drawing);
            child.node = node;
            child.dx = dx;
            child.dy = dy;
            child.scale = scale;
            child.worthPicture = worthPicturing(drawing, scale);
            if (!changed)
                changed = std::chrono::steady_clock::now();
            child.changed = *changed;
        }
        child.pictureShown = child.picture != nullptr;
        gtk_snapshot_append_node(snapshot->gobj(), child.picture ? child.picture : child.drawing);
        waiting = waiting || (!child.picture && child.worthPicture);
        now.push_back(child);
    }
    gsk_render_node_unref(drawn);
    // Children gone since the last drawing.
    for (auto& child : children_)
        child.clear();
    children_.swap(now);
    now.clear();
    if (waiting && !settled_.isActive())
        settled_ = Timer::after(settle, [this] { onSettled(); });
}

void SettledBox::awaitShown(GdkSurface* surface) {
    if (awaited_ == surface)
        return;
    stopAwaiting();
    awaited_ = GDK_SURFACE(g_object_ref(surface));
    g_signal_connect(awaited_, "notify::mapped", G_CALLBACK(&SettledBox::onSurfaceChange), this);
    if (GDK_IS_TOPLEVEL(awaited_))
        g_signal_connect(awaited_, "notify::state", G_CALLBACK(&SettledBox::onSurfaceChange), this);
}

void SettledBox::stopAwaiting() {
    if (!awaited_)
        return;
    g_signal_handlers_disconnect_by_data(awaited_, this);
    g_object_unref(awaited_);
    awaited_ = nullptr;
}

void SettledBox::onSurfaceChange(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<SettledBox*>(data);
    GdkSurface* toplevel = nullptr;
    if (!shownSurface(GTK_WIDGET(self->gobj()), &toplevel))
        return;
    self->stopAwaiting();
    if (!self->settled_.isActive())
        self->settled_ = Timer::after(settle, [self] { self->onSettled(); });
}

void SettledBox::onSettled() {
    GdkSurface* toplevel = nullptr;
    if (!shownSurface(GTK_WIDGET(gobj()), &toplevel)) {
        // Pictured once somebody can see the window again: a picture made
        // now would cost a frame nobody sees.
        if (toplevel)
            awaitShown(toplevel);
        return;
    }
    Turns::shared().ask(this);
}

bool SettledBox::makeOnePicture() {
    GdkSurface* toplevel = nullptr;
    if (!shownSurface(GTK_WIDGET(gobj()), &toplevel)) {
        if (toplevel)
            awaitShown(toplevel);
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    bool made = false;
    bool more = false;
    auto next = std::chrono::steady_clock::duration::max();
    for (auto& child : children_) {
        if (child.picture || !child.drawing || !child.worthPicture)
            continue;
        const auto still = now - child.changed;
        if (still < settle) {
            next = std::min(next, settle - still);
            continue;
        }
        if (made) {
            more = true;
            continue;
        }
        child.picture = pictureOf(child.drawing, child.scale);
        // A drawing that makes no picture (it covers no pixel) is not tried again.
        if (!child.picture)
            child.worthPicture = false;
        made = true;
    }
    if (next != std::chrono::steady_clock::duration::max() && !settled_.isActive())
        settled_ = Timer::after(std::chrono::ceil<std::chrono::milliseconds>(next) + std::chrono::milliseconds(1),
                                [this] { onSettled(); });
    // The box draws again, from the pictures; the children's nodes stay.
    if (made)
        queue_draw();
    return more;
}

}  // namespace orvo
