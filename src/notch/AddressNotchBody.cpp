/*
 * Draws the notch's frame by hand and lays out the resting pill and the command bar inside it. The
 * window's commandOpen drives everything: each change sends four springs to new targets and swaps
 * which child takes input. The width spring asks for a new layout, which runs through measuring
 * and allocation, while the radius and shadow springs only ask for a redraw. Drawing compares the
 * current size, radius, shadow and scale with those of the stored frame, renders the frame anew if
 * they differ, and then paints the children over it.
 */
#include "notch/AddressNotchBody.h"

#include <algorithm>
#include <cmath>

#include <gtkmm/snapshot.h>

#include "core/Desk.h"
#include "kit/NotchShape.h"
#include "kit/Paint.h"

namespace orvo {

namespace {

// Where the shadow spring ends when open; at rest it goes to 0 and no shadow is drawn.
constexpr double shadowOpacityOpen = 0.3;
// Also sets the extra room renderFrame() leaves around the texture.
constexpr double shadowBlur = 30;
constexpr double shadowOffset = 16;
constexpr double privateEdgeWidth = 1;
constexpr double privateEdgeOpacity = 0.18;

}  // namespace

// The springs start at the look for the present state, so a body made while the window's command
// is open begins at 780 wide with a clear pill instead of springing there from 560.
AddressNotchBody::AddressNotchBody(BrowserStore& store,
                                   WindowState& state,
                                   std::function<void(const std::string&)> onAsk,
                                   std::unique_ptr<SearchSuggester> suggester)
    : store_(store),
      state_(state),
      suggester_(std::move(suggester)),
      pill_(store,
            [this] {
                // The query is filled before the command opens, so whatever reacts to the opening
                // finds the address in place. Without a tab or an address the query is empty.
                state_.query.set(tab_ && tab_->url.get() ? tab_->url.get()->absoluteString() : std::string());
                state_.commandOpen.update(true);
            }),
      bar_(store, state, std::move(onAsk)),
      width_(*this, state.commandOpen ? openWidth : restingWidth, [this](double) { queue_resize(); }),
      radius_(*this, state.commandOpen ? openRadius : restingRadius, [this](double) { queue_draw(); }),
      shadow_(*this, state.commandOpen ? shadowOpacityOpen : 0.0, [this](double) { queue_draw(); }),
      pillOpacity_(*this, state.commandOpen ? 0.0 : 1.0, [this](double value) {
          pill_.set_opacity(std::clamp(value, 0.0, 1.0));
      }) {
    add_css_class("address-notch");
    // The shadow falls outside the widget's own bounds and must not be clipped to them.
    set_overflow(Gtk::Overflow::VISIBLE);

    // The suggester is declared before the bar, so it is destroyed after it.
    bar_.setSuggester(*suggester_);
    // A plain widget has no layout manager here, so measuring, allocating and drawing this child
    // are all done by the overrides below.
    content_.set_parent(*this);
    pill_.set_valign(Gtk::Align::START);
    pill_.set_hexpand(true);
    content_.attach(pill_, 0, 0);
    barRevealer_.setChild(bar_);
    barRevealer_.set_valign(Gtk::Align::START);
    barRevealer_.set_hexpand(true);
    content_.attach(barRevealer_, 0, 0);

    // The signal reports later changes only, so the state found now is applied by hand.
    const bool open = state_.commandOpen;
    pill_.set_opacity(open ? 0.0 : 1.0);
    pill_.set_can_target(!open);
    // Tab passes over whichever of the two does not show.
    pill_.set_can_focus(!open);
    bar_.set_can_focus(open);
    barRevealer_.setRevealed(open, Motion::open);
    openChanged_ =
        state_.commandOpen.signalChanged().connect(sigc::mem_fun(*this, &AddressNotchBody::openChanged));
}

AddressNotchBody::~AddressNotchBody() {
    openChanged_.disconnect();
    // A child attached with set_parent() has to be detached by its parent before that parent is
    // finalized.
    content_.unparent();
}

// The click handler of the pill reads tab_ when it runs, so it picks up the tab set here.
void AddressNotchBody::setTab(BrowserStore::TabPtr tab) {
    tab_ = std::move(tab);
    pill_.setTab(tab_);
    bar_.setTab(tab_);
}

// Input switches over at once, while the looks take their time. The bar is made focusable before
// opened() is called, so focus requested there is not refused.
void AddressNotchBody::openChanged() {
    const bool open = state_.commandOpen;
    width_.animate(open ? openWidth : restingWidth, Motion::open);
    radius_.animate(open ? openRadius : restingRadius, Motion::open);
    shadow_.animate(open ? shadowOpacityOpen : 0.0, Motion::open);
    pillOpacity_.animate(open ? 0.0 : 1.0, Motion::open);
    pill_.set_can_target(!open);
    pill_.set_can_focus(!open);
    bar_.set_can_focus(open);
    barRevealer_.setRevealed(open, Motion::open);
    if (open)
        bar_.opened();
    else
        bar_.closed();
}

// Covers the four springs only; the revealer's own transition is not counted.
bool AddressNotchBody::isSpringing() const {
    return width_.isAnimating() || radius_.isAnimating() || shadow_.isAnimating() || pillOpacity_.isAnimating();
}

// The content's height depends on the width it gets, so GTK settles the width first and passes it
// to measure_vfunc() as forSize.
Gtk::SizeRequestMode AddressNotchBody::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

// Both directions leave an ear free on each side: at rest, 560 wide gives the content 560 - 2 * 14
// = 532.
void AddressNotchBody::measure_vfunc(Gtk::Orientation orientation,
                                     int forSize,
                                     int& minimum,
                                     int& natural,
                                     int& minimumBaseline,
                                     int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    const int width = static_cast<int>(std::lround(width_.value()));
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // The frame asks for its spring's width but can make do with what
        // its content needs, so the window may narrow it between controls.
        int childMinimum = 0, childNatural = 0, ignored = 0;
        content_.measure(Gtk::Orientation::HORIZONTAL, -1, childMinimum, childNatural, ignored, ignored);
        // Capped at the spring's width, because a minimum above the natural size is invalid.
        // Content needing 300 gives 328 at rest; content needing 600 gives 560.
        minimum = std::min(width, childMinimum + 2 * static_cast<int>(ear));
        natural = width;
        return;
    }
    // A forSize of -1 means no width is given yet, so the spring's width stands in.
    const int inner = std::max(0, (forSize >= 0 ? forSize : width) - 2 * static_cast<int>(ear));
    int childMinimum = 0, childNatural = 0, ignored = 0;
    content_.measure(Gtk::Orientation::VERTICAL, inner, childMinimum, childNatural, ignored, ignored);
    minimum = childMinimum;
    natural = std::max(childMinimum, childNatural);
}

void AddressNotchBody::size_allocate_vfunc(int width, int height, int) {
    // Must match the inner width used in measure_vfunc(), or the content would get a height
    // measured for another width.
    const int inner = std::max(0, width - 2 * static_cast<int>(ear));
    content_.size_allocate(Gtk::Allocation(static_cast<int>(ear), 0, inner, height), -1);
}

// Works in the widget's own units, so it serves both the scaled texture drawing and direct
// painting. The push and the pop of the shadow hang on the same condition and must stay paired.
void AddressNotchBody::appendFrame(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const FrameLook& look) const {
    const double width = look.width;
    const double height = look.height;
    const NotchShape shape{look.radius, ear};
    GskShadow drop{};
    drop.color = GdkRGBA{0, 0, 0, static_cast<float>(look.shadow)};
    drop.dx = 0;
    drop.dy = shadowOffset;
    drop.radius = shadowBlur;
    if (look.shadow > 0)
        gtk_snapshot_push_shadow(snapshot->gobj(), &drop, 1);
    {
        // The enclosing block ends the cairo context before the shadow is popped, so the outline
        // is finished when the shadow is applied to it.
        auto cr = snapshot->append_cairo(Gdk::Rectangle(0, 0, look.width, look.height));
        const Path outline = shape.path(width, height);
        outline.addTo(cr);
        setSource(cr, Desk::black);
        cr->fill();
        if (store_.isPrivate()) {
            // On a private window's dark ground the black notch would all but
            // vanish: a faint light edge inside its outline shows where it
            // is. The top edge meets the window's and stays unmarked.
            cr->rectangle(0, 1, width, height);
            cr->clip();
            outline.addTo(cr);
            cr->clip_preserve();
            // The line is centred on the outline and the clip hides its outer half, so a width of
            // 2 shows as 1.
            cr->set_line_width(2 * privateEdgeWidth);
            cr->set_source_rgba(1, 1, 1, privateEdgeOpacity);
            cr->stroke();
        }
    }
    if (look.shadow > 0)
        gtk_snapshot_pop(snapshot->gobj());
}

// The old results are dropped first. If no texture can be made, frameTexture_ stays empty, so
// snapshot_vfunc() paints directly and tries again at the next drawing.
void AddressNotchBody::renderFrame(const FrameLook& look) {
    frameLook_ = look;
    frameTexture_.reset();
    framePainting_.reset();
    GtkNative* native = gtk_widget_get_native(GTK_WIDGET(gobj()));
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    if (!renderer)
        return;
    auto drawing = Gtk::Snapshot::create();
    // Drawn in device pixels: at scale 2, a width of 780 becomes 1560.
    drawing->scale(static_cast<float>(look.scale), static_cast<float>(look.scale));
    appendFrame(drawing, look);
    GskRenderNode* node = gtk_snapshot_to_node(drawing->gobj());
    if (!node)
        return;
    // Whole device pixels, so the texture lies on the pixel grid, with room
    // for the blur's tail, which a renderer may draw past the node's bounds.
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(node, &bounds);
    // In device pixels, as the bounds are: 30 * 2 = 60 at scale 2.
    const double margin = look.shadow > 0 ? shadowBlur * look.scale : 0;
    const double left = std::floor(bounds.origin.x - margin);
    const double top = std::floor(bounds.origin.y - margin);
    const double right = std::ceil(bounds.origin.x + bounds.size.width + margin);
    const double bottom = std::ceil(bounds.origin.y + bounds.size.height + margin);
    const graphene_rect_t viewport =
        GRAPHENE_RECT_INIT(static_cast<float>(left), static_cast<float>(top),
                           static_cast<float>(right - left), static_cast<float>(bottom - top));
    if (GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport)) {
        // The wrapper takes over the reference the renderer returned.
        frameTexture_ = Glib::wrap(texture);
        const float scale = static_cast<float>(look.scale);
        // Back to the widget's units for painting. At scale 2 a viewport starting at -90 is placed
        // at -45, outside the widget, where the shadow lies.
        frameBounds_ = GRAPHENE_RECT_INIT(viewport.origin.x / scale, viewport.origin.y / scale,
                                          viewport.size.width / scale, viewport.size.height / scale);
    }
    gsk_render_node_unref(node);
}

void AddressNotchBody::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const FrameLook look{get_width(), get_height(), radius_.value(), std::clamp(shadow_.value(), 0.0, 1.0),
                         std::max(1, get_scale_factor())};
    // While a spring moves, the look changes from frame to frame and the texture is made again;
    // once it rests, the same one is reused.
    if (!frameTexture_ || !(look == frameLook_))
        renderFrame(look);
    GtkNative* native = gtk_widget_get_native(GTK_WIDGET(gobj()));
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    if (frameTexture_ && renderer && GSK_IS_CAIRO_RENDERER(renderer)) {
        if (!framePainting_) {
            GdkTexture* texture = frameTexture_->gobj();
            // ARGB32 is the layout gdk_texture_download() writes, so the pixels need no
            // conversion.
            cairo_surface_t* pixels = cairo_image_surface_create(
                CAIRO_FORMAT_ARGB32, gdk_texture_get_width(texture), gdk_texture_get_height(texture));
            gdk_texture_download(texture, cairo_image_surface_get_data(pixels),
                                 static_cast<gsize>(cairo_image_surface_get_stride(pixels)));
            // Cairo has to be told that the pixels were written behind its back.
            cairo_surface_mark_dirty(pixels);
            // Makes one unit of the surface a widget unit, to match frameBounds_.
            cairo_surface_set_device_scale(pixels, look.scale, look.scale);
            GskRenderNode* node = gsk_cairo_node_new(&frameBounds_);
            cairo_t* cr = gsk_cairo_node_get_draw_context(node);
            cairo_set_source_surface(cr, pixels, frameBounds_.origin.x, frameBounds_.origin.y);
            cairo_paint(cr);
            // Ends the recording into the node, which must be complete before it is used.
            cairo_destroy(cr);
            cairo_surface_destroy(pixels);
            framePainting_.reset(node);
        }
        gtk_snapshot_append_node(snapshot->gobj(), framePainting_.get());
    } else if (frameTexture_) {
        gtk_snapshot_append_texture(snapshot->gobj(), frameTexture_->gobj(), &frameBounds_);
    } else {
        // Without a texture the frame is drawn afresh each time, blur included.
        appendFrame(snapshot, look);
    }
    // Last, so that the pill and the bar lie over the black outline.
    snapshot_child(content_, snapshot);
}

}  // namespace orvo
