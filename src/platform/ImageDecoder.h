#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <gdkmm/texture.h>

#include "platform/BackgroundJob.h"
#include "platform/Defaults.h"

// Decodes images that come from outside the program. Only the decoders for
// the formats named here ever see such bytes: the format is told by its magic
// bytes and decoded with that format's own loader, never by guessing (so an
// SVG or any other format is refused).
namespace orvo::ImageDecoder {

enum class Format { unknown, png, ico, jpeg, gif, webp };

// The largest width or height decoded; a larger image is refused before any
// decoder sees it.
inline constexpr int maxSide = 4096;

Format formatOf(const Bytes& data);

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

// The size the image's own header declares, read without decoding: for a
// format that holds several images or frames (ICO, GIF, WebP), the largest
// width and the largest height of anything in it, since a decoder allocates
// for any of them. None when the bytes are no format above or its header
// can't be read.
std::optional<Size> declaredSize(const Bytes& data);

// The image, or none when the bytes are not one of the formats above, do not
// decode, or describe an empty or oversized image. A header declaring more
// than `maxSide` a side refuses the image before any decoder runs: a few
// hundred kilobytes of compressed PNG can stand for gigabytes of pixels. An
// animation gives its first frame.
Glib::RefPtr<Gdk::Texture> decode(const Bytes& data);

// Decodes as `decode` does on a worker thread, reduces an image larger than
// `fit` pixels a side to fit within that (its aspect ratio kept), and hands the
// result to `done` on the main loop, so no image costs the caller's loop more
// than making its texture.
[[nodiscard]] BackgroundJob decodeInBackground(Bytes data,
                                               int fit,
                                               std::function<void(Glib::RefPtr<Gdk::Texture>)> done);

}  // namespace orvo::ImageDecoder
