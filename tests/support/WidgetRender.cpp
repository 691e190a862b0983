#include "support/WidgetRender.h"

#include <chrono>

#include "platform/MainLoop.h"

namespace orvo::test {

Rendering::Rendering(GdkTexture* texture)
    : texture_(texture), width_(gdk_texture_get_width(texture)), height_(gdk_texture_get_height(texture)) {
    data_.resize(static_cast<std::size_t>(width_) * height_ * 4);
    // Cairo's ARGB32 layout in native byte order, premultiplied.
    gdk_texture_download(texture_, data_.data(), static_cast<gsize>(width_) * 4);
}

Rendering::~Rendering() {
    g_object_unref(texture_);
}

Pixel Rendering::at(int x, int y) const {
    const std::uint32_t v =
        *reinterpret_cast<const std::uint32_t*>(&data_[(static_cast<std::size_t>(y) * width_ + x) * 4]);
    const int a = static_cast<int>(v >> 24);
    auto channel = [a](std::uint32_t c) { return a == 0 ? 0 : static_cast<int>((c * 255 + a / 2) / a); };
    return {channel((v >> 16) & 0xFF), channel((v >> 8) & 0xFF), channel(v & 0xFF), a};
}

bool Rendering::savePng(const std::filesystem::path& file) const {
    return gdk_texture_save_to_png(texture_, file.c_str());
}

std::unique_ptr<Rendering> renderShown(Gtk::Widget& widget) {
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    const int w = gdk_paintable_get_intrinsic_width(paintable);
    const int h = gdk_paintable_get_intrinsic_height(paintable);
    if (w <= 0 || h <= 0) {
        g_object_unref(paintable);
        return nullptr;
    }
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, w, h);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node)
        return nullptr;
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget.gobj()));
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0.f, 0.f, static_cast<float>(w), static_cast<float>(h));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    return std::make_unique<Rendering>(texture);
}

Stage::Stage(Gtk::Widget& widget, int width, int height) : widget_(widget) {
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
            graphene_rect_t bounds;
            return widget.get_mapped() && gtk_widget_compute_bounds(widget.gobj(), widget.gobj(), &bounds) &&
                   static_cast<int>(bounds.size.width) >= width &&
                   static_cast<int>(bounds.size.height) >= height;
        },
        std::chrono::seconds(10));
}

Stage::~Stage() {
    box_.remove(widget_);
    window_.destroy();
}

std::unique_ptr<Rendering> Stage::render() {
    // Let the window paint what has changed first, so the widget's drawing
    // is current.
    bool painted = false;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget_.gobj());
    const gulong handler = g_signal_connect_swapped(clock, "after-paint",
                                                    G_CALLBACK(+[](bool* done) { *done = true; }), &painted);
    widget_.queue_draw();
    runMainLoopUntil([&] { return painted; }, std::chrono::seconds(5));
    g_signal_handler_disconnect(clock, handler);

    GdkPaintable* paintable = gtk_widget_paintable_new(widget_.gobj());
    const int w = gdk_paintable_get_intrinsic_width(paintable);
    const int h = gdk_paintable_get_intrinsic_height(paintable);
    if (w <= 0 || h <= 0) {
        g_object_unref(paintable);
        return nullptr;
    }
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, w, h);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node)
        return nullptr;
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget_.gobj()));
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0.f, 0.f, static_cast<float>(w), static_cast<float>(h));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    return std::make_unique<Rendering>(texture);
}

}  // namespace orvo::test
