/*
 * Scales a texture through a pixbuf and keeps the latest result, keyed by source and size.
 */
#include "kit/ResampledTexture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include "platform/GObjectRef.h"

namespace orvo {

const ResampledTexture::Texture& ResampledTexture::at(const Texture& source, int width, int height) {
    // Returns before touching the cache, so an earlier result stays kept.
    if (!source || width <= 0 || height <= 0 ||
        (source->get_width() == width && source->get_height() == height))
        return source;
    if (from_ != source || width_ != width || height_ != height) {
        from_ = source;
        width_ = width;
        height_ = height;
        // The fallback is stored along with the key, so a failed resampling isn't tried again on
        // every call.
        result_ = source;
        const auto full = GRef<GdkPixbuf>::adopt(gdk_pixbuf_get_from_texture(source->gobj()));
        const auto resampled = GRef<GdkPixbuf>::adopt(
            full ? gdk_pixbuf_scale_simple(full.get(), width, height, GDK_INTERP_HYPER) : nullptr);
        if (resampled)
            result_ = Glib::wrap(gdk_texture_new_for_pixbuf(resampled.get()));
    }
    return result_;
}

}  // namespace orvo
