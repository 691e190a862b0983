#pragma once

#include <gdkmm/texture.h>

namespace orvo {

// A texture resampled to a pixel size by gdk-pixbuf's best filter, kept until
// the source or the size changes. GTK 4.8 filters a texture drawn at another
// size only linearly, which leaves a large icon drawn small jagged.
class ResampledTexture {
  public:
    using Texture = Glib::RefPtr<Gdk::Texture>;

    // `source` at `width` by `height` pixels; the source itself when it has
    // that size already, or when it can't be resampled.
    const Texture& at(const Texture& source, int width, int height);

  private:
    Texture from_;
    Texture result_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace orvo
