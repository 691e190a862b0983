#pragma once

#include <gdkmm/texture.h>

#include "platform/Defaults.h"

// Decodes images that come from outside the program. Only the decoders for
// the formats named here ever see such bytes: the format is told by its magic
// bytes and decoded with that format's own loader, never by guessing (so an
// SVG or any other format is refused).
namespace orvo::ImageDecoder {

enum class Format { unknown, png, ico, jpeg, gif, webp };

// The largest width or height decoded; a larger image is refused before its
// pixels are allocated.
inline constexpr int maxSide = 4096;

Format formatOf(const Bytes& data);

// The image, or none when the bytes are not one of the formats above, do not
// decode, or describe an empty or oversized image. An animation gives its
// first frame.
Glib::RefPtr<Gdk::Texture> decode(const Bytes& data);

}  // namespace orvo::ImageDecoder
