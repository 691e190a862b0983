#include "platform/ImageDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtkmm/init.h>

#include "platform/GObjectRef.h"

namespace orvo::ImageDecoder {

namespace {

bool startsWith(const Bytes& data, std::size_t offset, std::string_view magic) {
    return data.size() >= offset + magic.size() &&
           std::equal(magic.begin(), magic.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

const char* loaderName(Format format) {
    switch (format) {
        case Format::png:
            return "png";
        case Format::ico:
            return "ico";
        case Format::jpeg:
            return "jpeg";
        case Format::gif:
            return "gif";
        case Format::webp:
            return "webp";
        case Format::unknown:
            break;
    }
    return nullptr;
}

void refuseOversized(GdkPixbufLoader* loader, int width, int height, gpointer refused) {
    if (width > 0 && height > 0 && width <= maxSide && height <= maxSide)
        return;
    *static_cast<bool*>(refused) = true;
    // Most loaders stop at a requested size of zero; the PNG loader inflates
    // the whole image all the same, which is why the header is read first.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Whether every image the icon directory lists lies within the data and
// declares a palette it can hold. The ICO loader sizes its buffer by an
// entry's offset and palette length before reading on, so a few bytes naming
// an offset far past the end or a huge palette would have it allocate
// hundreds of megabytes or more.
bool icoEntriesInside(const Bytes& data) {
    const auto number = [&data](std::size_t at, std::size_t width) {
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;)
            value = (value << 8) | data[at + i];
        return value;
    };
    constexpr std::size_t headerSize = 6;
    constexpr std::size_t entrySize = 16;
    if (data.size() < headerSize)
        return false;
    const auto count = static_cast<std::size_t>(number(4, 2));
    const auto directoryEnd = headerSize + count * entrySize;
    if (count == 0 || directoryEnd > data.size())
        return false;
    for (std::size_t entry = headerSize; entry < directoryEnd; entry += entrySize) {
        const auto size = number(entry + 8, 4);
        const auto offset = number(entry + 12, 4);
        if (offset < directoryEnd || offset + size > data.size())
            return false;
        // A bitmap image (any but PNG) starts with its header; an image of up to
        // 8 bits a pixel names its palette's length there, which the loader
        // reserves before reading. A palette has at most one colour per value.
        if (startsWith(data, offset, "\x89PNG"))
            continue;
        constexpr std::size_t bitmapHeaderSize = 40;
        if (size < bitmapHeaderSize)
            return false;
        const auto bits = number(offset + 14, 2);
        const auto colours = number(offset + 32, 4);
        if (bits <= 8 && colours > (std::uint64_t{1} << bits))
            return false;
    }
    return true;
}


// Little- and big-endian numbers of `width` bytes at `at`; the caller has
// checked that they lie within the data.
std::uint32_t little(const Bytes& data, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | data[at + i];
    return value;
}

std::uint32_t big(const Bytes& data, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | data[at + i];
    return value;
}

// Whether `count` bytes from `at` lie within the first `end` bytes.
bool within(std::size_t end, std::size_t at, std::size_t count) {
    return at <= end && count <= end - at;
}

Size larger(Size a, Size b) {
    return {std::max(a.width, b.width), std::max(a.height, b.height)};
}

constexpr std::string_view pngSignature{"\x89PNG\r\n\x1A\n", 8};

// The PNG at `at`, which ends before `end`: its IHDR chunk, which must come
// first, holds the width and height.
std::optional<Size> pngSize(const Bytes& data, std::size_t at, std::size_t end) {
    if (!within(end, at, 24) || !startsWith(data, at, pngSignature) || !startsWith(data, at + 12, "IHDR"))
        return std::nullopt;
    return Size{big(data, at + 16, 4), big(data, at + 20, 4)};
}

// Every entry of the icon directory: the sizes the directory gives (0 stands
// for 256) and those of the image itself, a PNG's or a bitmap's header (whose
// height counts the colour and the mask rows).
std::optional<Size> icoSize(const Bytes& data) {
    constexpr std::size_t headerSize = 6;
    constexpr std::size_t entrySize = 16;
    constexpr std::size_t bitmapHeaderSize = 40;
    if (data.size() < headerSize)
        return std::nullopt;
    const std::size_t count = little(data, 4, 2);
    if (count == 0 || !within(data.size(), headerSize, count * entrySize))
        return std::nullopt;
    Size largest;
    for (std::size_t entry = headerSize; entry < headerSize + count * entrySize; entry += entrySize) {
        const Size listed{data[entry] ? data[entry] : 256u, data[entry + 1] ? data[entry + 1] : 256u};
        const std::size_t size = little(data, entry + 8, 4);
        const std::size_t offset = little(data, entry + 12, 4);
        if (!within(data.size(), offset, size))
            return std::nullopt;
        std::optional<Size> own;
        if (startsWith(data, offset, pngSignature)) {
            own = pngSize(data, offset, offset + size);
        } else if (size >= bitmapHeaderSize) {
            const auto width = static_cast<std::int32_t>(little(data, offset + 4, 4));
            const auto height = static_cast<std::int32_t>(little(data, offset + 8, 4));
            own = Size{static_cast<std::uint32_t>(std::llabs(width)),
                       static_cast<std::uint32_t>(std::llabs(height) / 2)};
        }
        if (!own)
            return std::nullopt;
        largest = larger(largest, larger(listed, *own));
    }
    return largest;
}

// The logical screen and every frame's right and bottom edges.
std::optional<Size> gifSize(const Bytes& data) {
    constexpr std::size_t screenEnd = 13;
    if (data.size() < screenEnd)
        return std::nullopt;
    Size largest{little(data, 6, 2), little(data, 8, 2)};
    const auto colourTable = [](std::uint8_t packed) -> std::size_t {
        return (packed & 0x80) ? 3 * (std::size_t{2} << (packed & 0x07)) : 0;
    };
    std::size_t at = screenEnd + colourTable(data[10]);
    const auto skipSubBlocks = [&] {
        while (at < data.size()) {
            const std::size_t length = data[at++];
            if (length == 0)
                return;
            at += length;
        }
    };
    // A stream that ends early or holds an unknown block ends the decoder's
    // reading there too.
    while (at < data.size()) {
        const std::uint8_t block = data[at];
        if (block == 0x21) {
            at += 2;
            skipSubBlocks();
        } else if (block == 0x2C) {
            constexpr std::size_t descriptorSize = 10;
            if (!within(data.size(), at, descriptorSize))
                break;
            const std::uint32_t left = little(data, at + 1, 2);
            const std::uint32_t top = little(data, at + 3, 2);
            const std::uint32_t width = little(data, at + 5, 2);
            const std::uint32_t height = little(data, at + 7, 2);
            largest = larger(largest, {left + width, top + height});
            at += descriptorSize + colourTable(data[at + 9]) + 1;
            skipSubBlocks();
        } else {
            break;
        }
    }
    return largest;
}

// The canvas of an extended file, each animation frame, and the size in a
// lossy or lossless bitstream's own header.
std::optional<Size> webpSize(const Bytes& data) {
    std::optional<Size> largest;
    const auto take = [&largest](Size size) { largest = largest ? larger(*largest, size) : size; };
    std::size_t at = 12;
    while (within(data.size(), at, 8)) {
        const std::size_t length = little(data, at + 4, 4);
        const std::size_t payload = at + 8;
        if (startsWith(data, at, "VP8 ")) {
            if (!within(data.size(), payload, 10) || !startsWith(data, payload + 3, "\x9D\x01\x2A"))
                return std::nullopt;
            take({little(data, payload + 6, 2) & 0x3FFF, little(data, payload + 8, 2) & 0x3FFF});
        } else if (startsWith(data, at, "VP8L")) {
            if (!within(data.size(), payload, 5) || data[payload] != 0x2F)
                return std::nullopt;
            const std::uint32_t bits = little(data, payload + 1, 4);
            take({(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1});
        } else if (startsWith(data, at, "VP8X")) {
            if (!within(data.size(), payload, 10))
                return std::nullopt;
            take({little(data, payload + 4, 3) + 1, little(data, payload + 7, 3) + 1});
        } else if (startsWith(data, at, "ANMF")) {
            if (!within(data.size(), payload, 12))
                return std::nullopt;
            take({little(data, payload, 3) * 2 + little(data, payload + 6, 3) + 1,
                  little(data, payload + 3, 3) * 2 + little(data, payload + 9, 3) + 1});
        }
        if (length > data.size())
            break;
        at = payload + length + (length & 1);
    }
    return largest;
}

// The frame header (any start-of-frame marker) before the first scan.
std::optional<Size> jpegSize(const Bytes& data) {
    std::size_t at = 2;
    while (at < data.size()) {
        if (data[at] != 0xFF)
            return std::nullopt;
        while (at < data.size() && data[at] == 0xFF)
            ++at;
        if (at >= data.size())
            return std::nullopt;
        const std::uint8_t marker = data[at++];
        // Markers without a length: start of image, the arithmetic-coding
        // temporary and the restart markers.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        // The image data starts, or ends, before any frame header.
        if (marker == 0xDA || marker == 0xD9)
            return std::nullopt;
        if (!within(data.size(), at, 2))
            return std::nullopt;
        const std::size_t length = big(data, at, 2);
        if (length < 2 || !within(data.size(), at, length))
            return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            return length >= 7 ? std::optional<Size>(Size{big(data, at + 5, 2), big(data, at + 3, 2)})
                               : std::nullopt;
        at += length;
    }
    return std::nullopt;
}

}  // namespace

Format formatOf(const Bytes& data) {
    using namespace std::string_view_literals;
    if (startsWith(data, 0, "\x89PNG\r\n\x1A\n"sv))
        return Format::png;
    if (startsWith(data, 0, "\0\0\1\0"sv))
        return Format::ico;
    if (startsWith(data, 0, "\xFF\xD8\xFF"sv))
        return Format::jpeg;
    if (startsWith(data, 0, "GIF87a"sv) || startsWith(data, 0, "GIF89a"sv))
        return Format::gif;
    if (startsWith(data, 0, "RIFF"sv) && startsWith(data, 8, "WEBP"sv))
        return Format::webp;
    return Format::unknown;
}

std::optional<Size> declaredSize(const Bytes& data) {
    switch (formatOf(data)) {
        case Format::png:
            return pngSize(data, 0, data.size());
        case Format::ico:
            return icoSize(data);
        case Format::jpeg:
            return jpegSize(data);
        case Format::gif:
            return gifSize(data);
        case Format::webp:
            return webpSize(data);
        case Format::unknown:
            break;
    }
    return std::nullopt;
}

namespace {

bool withinLimit(Size size) {
    constexpr auto limit = static_cast<std::uint32_t>(maxSide);
    return size.width > 0 && size.height > 0 && size.width <= limit && size.height <= limit;
}

// Runs on any thread: a loader and its pixbuf belong to the call alone.
GRef<GdkPixbuf> decodePixbuf(const Bytes& data) {
    const auto format = formatOf(data);
    const char* name = loaderName(format);
    if (!name || (format == Format::ico && !icoEntriesInside(data)))
        return {};
    const auto declared = declaredSize(data);
    if (!declared || !withinLimit(*declared))
        return {};
    // Fails when the loader for the format is not installed.
    const auto loader = GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type(name, nullptr));
    if (!loader)
        return {};
    bool refused = false;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(refuseOversized), &refused);
    const bool written = gdk_pixbuf_loader_write(loader.get(), data.data(), data.size(), nullptr);
    // Closed in any case: a loader must be closed before it is released.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = written && closed && !refused ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    // Checked again here for loaders that do not ask for a size first.
    if (!pixbuf || !withinLimit({static_cast<std::uint32_t>(std::max(gdk_pixbuf_get_width(pixbuf), 0)),
                                 static_cast<std::uint32_t>(std::max(gdk_pixbuf_get_height(pixbuf), 0))}))
        return {};
    return GRef<GdkPixbuf>::ref(pixbuf);
}

// The pixbuf reduced by the best filter to fit within `fit` pixels a side.
GRef<GdkPixbuf> fitted(GRef<GdkPixbuf> pixbuf, int fit) {
    const int width = gdk_pixbuf_get_width(pixbuf.get());
    const int height = gdk_pixbuf_get_height(pixbuf.get());
    if (fit <= 0 || (width <= fit && height <= fit))
        return pixbuf;
    const double scale = static_cast<double>(fit) / std::max(width, height);
    const int newWidth = std::max(1, static_cast<int>(width * scale + 0.5));
    const int newHeight = std::max(1, static_cast<int>(height * scale + 0.5));
    auto reduced =
        GRef<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(pixbuf.get(), newWidth, newHeight, GDK_INTERP_HYPER));
    return reduced ? reduced : pixbuf;
}

Glib::RefPtr<Gdk::Texture> textureOf(const GRef<GdkPixbuf>& pixbuf) {
    if (!pixbuf)
        return {};
    // The C++ wrapper of a texture needs gtkmm's type table, which a GTK
    // application has set up already; a tool or test without one gets it here.
    Gtk::init_gtkmm_internals();
    return Glib::wrap(gdk_texture_new_for_pixbuf(pixbuf.get()));
}

}  // namespace

Glib::RefPtr<Gdk::Texture> decode(const Bytes& data) {
    return textureOf(decodePixbuf(data));
}

BackgroundJob decodeInBackground(Bytes data, int fit, std::function<void(Glib::RefPtr<Gdk::Texture>)> done) {
    return BackgroundJob::run<GRef<GdkPixbuf>>(
        [data = std::move(data), fit](const Cancellable& cancellable) {
            auto pixbuf = decodePixbuf(data);
            if (!pixbuf || cancellable.isCancelled())
                return GRef<GdkPixbuf>{};
            return fitted(std::move(pixbuf), fit);
        },
        [done = std::move(done)](GRef<GdkPixbuf> pixbuf) { done(textureOf(pixbuf)); });
}

}  // namespace orvo::ImageDecoder
