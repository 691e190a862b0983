/*
 * Paints the application's icon with cairo and hands it out as a GDK texture or as icon theme
 * files. Both outputs go through draw(), which derives its measures from the side it is given, so
 * the tile and mark keep their proportions at every size. Only the list of sizes is kept between
 * calls; pictures are painted afresh each time.
 */
#include "app/AppIcon.h"

#include <cairomm/surface.h>

#include "core/Desk.h"
#include "kit/BloomMark.h"
#include "kit/Paint.h"

namespace orvo::AppIcon {

namespace {

// The tile's corner radius and the mark's side, as parts of the icon's side.
constexpr double cornerShare = 0.22;
constexpr double markShare = 0.78;

// Only lays the path; the caller fills it. Cairo joins each arc to the one before with a straight
// line, so the four corners, taken clockwise from the top right, also give the edges.
void roundedSquare(const Cairo::RefPtr<Cairo::Context>& cr, double side, double radius) {
    const double pi = 3.14159265358979323846;
    cr->begin_new_sub_path();
    cr->arc(side - radius, radius, radius, -pi / 2, 0);
    cr->arc(side - radius, side - radius, radius, 0, pi / 2);
    cr->arc(radius, side - radius, radius, pi / 2, pi);
    cr->arc(radius, radius, radius, pi, 3 * pi / 2);
    cr->close_path();
}

}  // namespace

const std::vector<int>& pixelSizes() {
    static const std::vector<int> sizes{16, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

void draw(const Cairo::RefPtr<Cairo::Context>& cr, double side) {
    cr->save();
    roundedSquare(cr, side, side * cornerShare);
    setSource(cr, Desk::black);
    cr->fill();
    const double mark = side * markShare;
    // Centres the mark: for a side of 128 it measures 99.84, which leaves 14.08 on each side.
    cr->translate((side - mark) / 2, (side - mark) / 2);
    // The small variant's fuller petals hold up at the smallest sizes.
    BloomMark::draw(cr, mark, mark, Desk::sky, side < 48);
    cr->restore();
}

Glib::RefPtr<Gdk::Texture> texture(int side) {
    auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, side, side);
    {
        auto cr = Cairo::Context::create(surface);
        draw(cr, side);
    }
    // Drawing still pending must reach the pixel buffer before it is read directly.
    surface->flush();
    // Cairo's pixels are premultiplied ARGB in native order, which GDK names
    // B8G8R8A8_PREMULTIPLIED on little-endian machines.
    auto bytes = Glib::Bytes::create(surface->get_data(), static_cast<gsize>(surface->get_stride()) * side);
    // The bytes are a copy of the pixels, so the texture outlives the surface.
    GdkTexture* made = gdk_memory_texture_new(side, side,
#if G_BYTE_ORDER == G_LITTLE_ENDIAN
                                              GDK_MEMORY_B8G8R8A8_PREMULTIPLIED,
#else
                                              GDK_MEMORY_A8R8G8B8_PREMULTIPLIED,
#endif
                                              bytes->gobj(), static_cast<gsize>(surface->get_stride()));
    return Glib::wrap(made);
}

// Folders that already exist are fine. A failure midway leaves the files written so far in place.
bool writeThemeFiles(const std::filesystem::path& folder) {
    std::error_code error;
    const auto scalable = folder / "hicolor" / "scalable" / "apps";
    std::filesystem::create_directories(scalable, error);
    if (error)
        return false;
    {
        // The scalable picture at the theme's nominal size; it scales freely.
        constexpr double nominal = 128;
        auto svg = Cairo::SvgSurface::create((scalable / (std::string(name) + ".svg")).string(), nominal, nominal);
        auto cr = Cairo::Context::create(svg);
        draw(cr, nominal);
        // Finishing writes out the rest of the document, so the status is read only afterwards.
        svg->finish();
        if (svg->get_status() != CAIRO_STATUS_SUCCESS)
            return false;
    }
    // Each size is painted anew, not scaled down, so 16, 24 and 32 get the small variant and 48
    // upwards the regular one.
    for (int side : pixelSizes()) {
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        const auto apps = folder / "hicolor" / size / "apps";
        std::filesystem::create_directories(apps, error);
        if (error)
            return false;
        auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, side, side);
        {
            auto cr = Cairo::Context::create(surface);
            draw(cr, side);
        }
        surface->write_to_png((apps / (std::string(name) + ".png")).string());
        if (surface->get_status() != CAIRO_STATUS_SUCCESS)
            return false;
    }
    return true;
}

}  // namespace orvo::AppIcon
