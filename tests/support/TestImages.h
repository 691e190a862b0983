#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <gdkmm/texture.h>

#include "platform/Color.h"
#include "platform/Defaults.h"

namespace orvo::test {

// An image of one colour, encoded by gdk-pixbuf's saver for `type` ("png",
// "jpeg", "ico", "bmp", "tiff").
Bytes encodedImage(const char* type, int width, int height, Color color);
// A GIF whose first pixel is red, and a 1 by 1 lossless WebP, written out
// byte by byte.
Bytes gifImage(int width = 1, int height = 1);
Bytes webpImage();
// A small SVG document that draws a square.
Bytes svgImage();
// A valid PNG of exactly `size` bytes: a small image with a private ancillary
// chunk, which decoders skip, padding it out.
Bytes paddedPng(std::size_t size, Color color);

// Images whose headers declare `width` by `height` pixels in a few bytes, the
// way a hostile page's icons do. The PNG is whole and valid: a one-bit grey
// image of zeros, whose compressed data stays under a megabyte for 65535 by
// 65535 pixels (half a gigabyte inflated). The ICO holds that PNG; the GIF's
// screen and frame, and the WebP's canvas and lossless bitstream, declare
// the size over a pixel's worth of data.
Bytes pngBomb(std::uint32_t width, std::uint32_t height);
Bytes icoHolding(const Bytes& png);
Bytes webpDeclaring(std::uint32_t width, std::uint32_t height);

std::string text(const Bytes& bytes);

// A texture of one colour.
Glib::RefPtr<Gdk::Texture> solidTexture(int width, int height, Color color);
// The colour of one pixel, with its opacity in `alpha` (0 to 1).
Color pixelAt(const Glib::RefPtr<Gdk::Texture>& texture, int x, int y);

}  // namespace orvo::test
