#include "platform/ImageDecoder.h"

#include <algorithm>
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
    // A requested size of zero makes the loaders stop before they allocate.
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

Glib::RefPtr<Gdk::Texture> decode(const Bytes& data) {
    const auto format = formatOf(data);
    const char* name = loaderName(format);
    if (!name || (format == Format::ico && !icoEntriesInside(data)))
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
    // The C++ wrapper of a texture needs gtkmm's type table, which a GTK
    // application has set up already; a tool or test without one gets it here.
    Gtk::init_gtkmm_internals();
    Glib::RefPtr<Gdk::Texture> texture;
    GdkPixbuf* pixbuf = written && closed && !refused ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    // Checked again here for loaders that do not ask for a size first.
    if (pixbuf && gdk_pixbuf_get_width(pixbuf) > 0 && gdk_pixbuf_get_height(pixbuf) > 0 &&
        gdk_pixbuf_get_width(pixbuf) <= maxSide && gdk_pixbuf_get_height(pixbuf) <= maxSide)
        texture = Glib::wrap(gdk_texture_new_for_pixbuf(pixbuf));
    return texture;
}

}  // namespace orvo::ImageDecoder
