/*
 * Turns what a GTK widget draws into pixels or into a count of render nodes. renderShown snapshots
 * the widget through a paintable, has the window's own renderer draw the node tree into a texture
 * and hands that to a Rendering, which downloads the pixels once and answers at() from memory.
 * Stage puts a widget in a window at a known size, and its render() waits for a paint before it
 * takes the picture. textNodesDrawn stops at the node tree, so it needs no renderer. Everything
 * here relies on a running GTK display and on turning the main loop.
 */
#include "support/WidgetRender.h"

#include <chrono>

#include "platform/MainLoop.h"

namespace orvo::test {

Rendering::Rendering(GdkTexture* texture)
    : texture_(texture), width_(gdk_texture_get_width(texture)), height_(gdk_texture_get_height(texture)) {
    // Four bytes a pixel and no padding between rows, so pixel (x, y) starts at byte (y * width +
    // x) * 4. In a 3x2 texture, 24 bytes, pixel (1, 1) starts at byte 16.
    data_.resize(static_cast<std::size_t>(width_) * height_ * 4);
    // Cairo's ARGB32 layout in native byte order, premultiplied.
    gdk_texture_download(texture_, data_.data(), static_cast<gsize>(width_) * 4);
}

Rendering::~Rendering() {
    g_object_unref(texture_);
}

// The caller keeps x below width and y below height; an x equal to the width would read the first
// pixel of the next row.
Pixel Rendering::at(int x, int y) const {
    const std::uint32_t v =
        *reinterpret_cast<const std::uint32_t*>(&data_[(static_cast<std::size_t>(y) * width_ + x) * 4]);
    const int a = static_cast<int>(v >> 24);
    // Undoes the premultiplication, with a / 2 added to round to the nearest value: a stored 64 at
    // alpha 128 gives (64 * 255 + 64) / 128 = 128. Alpha 0 holds no colour and would divide by
    // zero.
    auto channel = [a](std::uint32_t c) { return a == 0 ? 0 : static_cast<int>((c * 255 + a / 2) / a); };
    return {channel((v >> 16) & 0xFF), channel((v >> 8) & 0xFF), channel(v & 0xFF), a};
}

bool Rendering::savePng(const std::filesystem::path& file) const {
    return gdk_texture_save_to_png(texture_, file.c_str());
}

Glib::RefPtr<Gdk::Texture> Rendering::texture() const {
    // Passing true makes the wrapper take a reference of its own, so the result stays valid after
    // this Rendering drops its reference.
    return Glib::wrap(texture_, true);
}

bool waitForPaint(Gtk::Widget& widget, std::chrono::milliseconds deadline) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
    // A widget that is not realized in a window has no frame clock to wait on.
    if (!clock)
        return false;
    bool painted = false;
    const gulong handler = g_signal_connect_swapped(clock, "after-paint",
                                                    G_CALLBACK(+[](bool* done) { *done = true; }), &painted);
    widget.queue_draw();
    runMainLoopUntil([&] { return painted; }, deadline);
    // The handler writes to a local variable, so it has to go before the return, after a timeout
    // as well.
    g_signal_handler_disconnect(clock, handler);
    return painted;
}

std::unique_ptr<Rendering> renderShown(Gtk::Widget& widget) {
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    if (!native)
        return nullptr;
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    const int w = gdk_paintable_get_intrinsic_width(paintable);
    const int h = gdk_paintable_get_intrinsic_height(paintable);
    if (w <= 0 || h <= 0) {
        g_object_unref(paintable);
        return nullptr;
    }
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, w, h);
    // This consumes the snapshot. It gives null when the widget drew nothing, so an empty drawing
    // ends in no Rendering, just as a missing size does.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node)
        return nullptr;
    // The viewport pins the texture to w by h from the widget's origin. Without it the texture
    // would cover the node's own bounds, and pixel positions would shift with what was drawn.
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0.f, 0.f, static_cast<float>(w), static_cast<float>(h));
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(native), node, &viewport);
    gsk_render_node_unref(node);
    // The texture's reference passes to the Rendering, so it is not released here.
    return std::make_unique<Rendering>(texture);
}

Stage::Stage(Gtk::Widget& widget, int width, int height) : widget_(widget) {
    // The size request sets a minimum. Start alignment and no expansion keep the widget from being
    // stretched by the window, which is 40 pixels larger both ways.
    widget.set_size_request(width, height);
    widget.set_halign(Gtk::Align::START);
    widget.set_valign(Gtk::Align::START);
    widget.set_hexpand(false);
    widget.set_vexpand(false);
    box_.append(widget);
    window_.set_child(box_);
    window_.set_default_size(width + 40, height + 40);
    window_.present();
    // The size is that of the border box; get_width() would give the content.
    runMainLoopUntil(
        [&] {
            // A mapped widget may not have its full size yet, so both are awaited. After ten
            // seconds the constructor returns whatever the outcome.
            graphene_rect_t bounds;
            return widget.get_mapped() && gtk_widget_compute_bounds(widget.gobj(), widget.gobj(), &bounds) &&
                   static_cast<int>(bounds.size.width) >= width &&
                   static_cast<int>(bounds.size.height) >= height;
        },
        std::chrono::seconds(10));
}

Stage::~Stage() {
    // The widget is held by reference and has to outlive the Stage; it is taken out first so that
    // destroying the window does not involve it.
    box_.remove(widget_);
    window_.destroy();
}

std::unique_ptr<Rendering> Stage::render() {
    waitForPaint(widget_);
    return renderShown(widget_);
}

namespace {

// Counts the node itself, then descends into the kinds listed below: a container with one text
// node and another under an opacity node gives 2. A kind without a case is counted but not
// entered.
int countNodes(GskRenderNode* node, GskRenderNodeType type) {
    if (!node)
        return 0;
    int n = gsk_render_node_get_node_type(node) == type ? 1 : 0;
    switch (gsk_render_node_get_node_type(node)) {
        case GSK_CONTAINER_NODE:
            for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
                n += countNodes(gsk_container_node_get_child(node, i), type);
            break;
        case GSK_TRANSFORM_NODE:
            n += countNodes(gsk_transform_node_get_child(node), type);
            break;
        case GSK_OPACITY_NODE:
            n += countNodes(gsk_opacity_node_get_child(node), type);
            break;
        case GSK_CLIP_NODE:
            n += countNodes(gsk_clip_node_get_child(node), type);
            break;
        case GSK_ROUNDED_CLIP_NODE:
            n += countNodes(gsk_rounded_clip_node_get_child(node), type);
            break;
        case GSK_COLOR_MATRIX_NODE:
            n += countNodes(gsk_color_matrix_node_get_child(node), type);
            break;
        case GSK_SHADOW_NODE:
            n += countNodes(gsk_shadow_node_get_child(node), type);
            break;
        case GSK_DEBUG_NODE:
            n += countNodes(gsk_debug_node_get_child(node), type);
            break;
        default:
            break;
    }
    return n;
}

}  // namespace

int textNodesDrawn(Gtk::Widget& widget) {
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, widget.get_width(), widget.get_height());
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    // A widget that drew nothing gives a null node, which counts as 0.
    const int n = countNodes(node, GSK_TEXT_NODE);
    if (node)
        gsk_render_node_unref(node);
    return n;
}

}  // namespace orvo::test
