#include "support/TestImages.h"

#include <array>
#include <stdexcept>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

namespace orvo::test {

namespace {

GdkPixbuf* solidPixbuf(int width, int height, Color color) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, (guint32(color.red) << 24) | (guint32(color.green) << 16) |
                                (guint32(color.blue) << 8) | 0xFF);
    return pixbuf;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

void appendBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

Bytes fromText(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace

Bytes encodedImage(const char* type, int width, int height, Color color) {
    GdkPixbuf* pixbuf = solidPixbuf(width, height, color);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        std::string message = error ? error->message : "cannot save";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    Bytes bytes(buffer, buffer + size);
    g_free(buffer);
    return bytes;
}

Bytes gifImage(int width, int height) {
    const auto lo = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
    const auto hi = [](int v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); };
    // A two-colour palette (red, black) and one frame whose pixel data holds
    // a single red pixel; the rest of a larger frame is left undrawn.
    return Bytes{
        'G',        'I',  'F',  '8',  '9',  'a',  lo(width), hi(width), lo(height),
        hi(height), 0x80, 0x00, 0x00, 0xFF, 0x00, 0x00,      0x00,      0x00,
        0x00,       0x2C, 0x00, 0x00, 0x00, 0x00, lo(width), hi(width), lo(height),
        hi(height), 0x00, 0x02, 0x02, 0x44, 0x01, 0x00,      0x3B,
    };
}

Bytes webpImage() {
    gsize size = 0;
    guchar* data = g_base64_decode("UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==", &size);
    Bytes bytes(data, data + size);
    g_free(data);
    return bytes;
}

Bytes svgImage() {
    return fromText(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
        "<rect width=\"16\" height=\"16\" fill=\"red\"/></svg>");
}

Bytes paddedPng(std::size_t size, Color color) {
    const Bytes png = encodedImage("png", 4, 4, color);
    // Signature (8 bytes) and IHDR (4 + 4 + 13 + 4 bytes) come first.
    constexpr std::size_t afterHeader = 8 + 25;
    constexpr std::size_t chunkOverhead = 12;
    if (size < png.size() + chunkOverhead)
        throw std::invalid_argument("size too small for a padded PNG");
    const std::size_t padding = size - png.size() - chunkOverhead;

    Bytes chunk;
    appendBigEndian(chunk, static_cast<std::uint32_t>(padding));
    for (char c : std::string("orVo"))
        chunk.push_back(static_cast<std::uint8_t>(c));
    chunk.insert(chunk.end(), padding, 0x2A);
    appendBigEndian(chunk, crc32(chunk.data() + 4, chunk.size() - 4));

    Bytes out;
    out.reserve(size);
    out.insert(out.end(), png.begin(), png.begin() + afterHeader);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + afterHeader, png.end());
    return out;
}

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Glib::RefPtr<Gdk::Texture> solidTexture(int width, int height, Color color) {
    GdkPixbuf* pixbuf = solidPixbuf(width, height, color);
    auto texture = Glib::wrap(gdk_texture_new_for_pixbuf(pixbuf));
    g_object_unref(pixbuf);
    return texture;
}

Color pixelAt(const Glib::RefPtr<Gdk::Texture>& texture, int x, int y) {
    const int width = texture->get_width();
    const int height = texture->get_height();
    std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
    // The default memory format is premultiplied BGRA on little-endian machines.
    gdk_texture_download(texture->gobj(), pixels.data(), static_cast<gsize>(width) * 4);
    const guchar* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    const double alpha = p[3] / 255.0;
    auto unpremultiply = [&](guchar c) {
        return static_cast<std::uint8_t>(p[3] ? (c * 255 + p[3] / 2) / p[3] : 0);
    };
    return {unpremultiply(p[2]), unpremultiply(p[1]), unpremultiply(p[0]), alpha};
}

}  // namespace orvo::test
