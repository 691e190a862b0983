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

void appendLittleEndian(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void appendChunk(Bytes& png, const char* type, const Bytes& data) {
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    appendBigEndian(png, crc32(png.data() + start, png.size() - start));
}

// Writes a deflate stream's fields: numbers from their lowest bit, Huffman
// codes from their highest.
class BitWriter {
  public:
    void number(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i)
            bit((value >> i) & 1);
    }
    void code(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    // `count` codes of zero bits, written a byte at a time where aligned.
    void zeros(std::uint64_t count) {
        while (count > 0 && filled_ != 0) {
            bit(0);
            --count;
        }
        out.insert(out.end(), count / 8, 0);
        for (count %= 8; count > 0; --count)
            bit(0);
    }
    void align() {
        if (filled_ != 0) {
            out.push_back(current_);
            current_ = 0;
            filled_ = 0;
        }
    }
    Bytes out;

  private:
    void bit(std::uint32_t b) {
        current_ |= static_cast<std::uint8_t>(b << filled_);
        if (++filled_ == 8) {
            out.push_back(current_);
            current_ = 0;
            filled_ = 0;
        }
    }
    std::uint8_t current_ = 0;
    int filled_ = 0;
};

// A zlib stream of `size` zero bytes in one block of its own Huffman codes:
// a zero (2 bits), then copies of 258 bytes from one byte back (1 bit for
// the length, 1 for the distance), then the zeros left over, so four copies
// of 258 bytes take one byte of output.
Bytes deflatedZeros(std::uint64_t size) {
    BitWriter w;
    w.out = {0x78, 0x01};
    w.number(1, 1);   // the last block
    w.number(2, 2);   // with codes of its own
    w.number(29, 5);  // 286 length and literal codes
    w.number(0, 5);   // 1 distance code
    w.number(14, 4);  // 18 code length codes, in their order:
    // 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1
    const int codeLengthLengths[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
    for (const int length : codeLengthLengths)
        w.number(static_cast<std::uint32_t>(length), 3);
    // Code length codes: 18 is 0, 1 is 10, 2 is 11.
    const auto length = [&w](int value) { w.code(value == 1 ? 0b10 : 0b11, 2); };
    const auto zeroRun = [&w](int run) {
        w.code(0, 1);
        w.number(static_cast<std::uint32_t>(run - 11), 7);
    };
    length(2);  // literal 0
    zeroRun(138);
    zeroRun(117);
    length(2);  // end of block, 256
    zeroRun(28);
    length(1);  // length 258, 285
    length(1);  // distance 1, the one distance code
    // Literal 0 is 10, end of block 11, length 258 is 0, distance 1 is 0.
    std::uint64_t left = size;
    if (left > 0) {
        w.code(0b10, 2);
        --left;
    }
    w.zeros(left / 258 * 2);
    for (left %= 258; left > 0; --left)
        w.code(0b10, 2);
    w.code(0b11, 2);
    w.align();
    // Adler-32 of zeros: the first sum stays 1, the second counts the bytes.
    appendBigEndian(w.out, static_cast<std::uint32_t>((size % 65521) << 16 | 1));
    return w.out;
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

Bytes pngBomb(std::uint32_t width, std::uint32_t height) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // One bit a pixel, grey, deflate, adaptive filters, not interlaced.
    header.insert(header.end(), {1, 0, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    const std::uint64_t row = 1 + (std::uint64_t{width} + 7) / 8;
    appendChunk(png, "IDAT", deflatedZeros(row * height));
    appendChunk(png, "IEND", {});
    return png;
}

Bytes icoHolding(const Bytes& png) {
    Bytes ico{0, 0, 1, 0, 1, 0};
    // 256 by 256 as the directory has it, 32 bits, one plane.
    ico.insert(ico.end(), {0, 0, 0, 0, 1, 0, 32, 0});
    appendLittleEndian(ico, static_cast<std::uint32_t>(png.size()), 4);
    appendLittleEndian(ico, 22, 4);
    ico.insert(ico.end(), png.begin(), png.end());
    return ico;
}

Bytes webpDeclaring(std::uint32_t width, std::uint32_t height) {
    // The extended header's canvas, then the 1 by 1 lossless bitstream of
    // webpImage() with its own size set to the most it can say (16384).
    const Bytes small = webpImage();
    Bytes lossless(small.begin() + 12, small.end());
    // After the chunk's header and the signature byte: 14 bits of the width
    // less one, 14 of the height less one, then the alpha and version bits.
    lossless[9] = 0xFF;
    lossless[10] = 0xFF;
    lossless[11] = 0xFF;
    lossless[12] = static_cast<std::uint8_t>((lossless[12] & 0xF0) | 0x0F);
    Bytes body{'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, 0, 0, 0, 0};
    appendLittleEndian(body, width - 1, 3);
    appendLittleEndian(body, height - 1, 3);
    body.insert(body.end(), lossless.begin(), lossless.end());
    Bytes webp{'R', 'I', 'F', 'F'};
    appendLittleEndian(webp, static_cast<std::uint32_t>(body.size()), 4);
    webp.insert(webp.end(), body.begin(), body.end());
    return webp;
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
