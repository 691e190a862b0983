// Icon files from the network, told apart by their magic bytes, and the
// sizes their headers declare, which decide whether a decoder sees them.

#include "FuzzInput.h"
#include "platform/ImageDecoder.h"

using namespace orvo;
using orvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, data + size);
    const auto format = ImageDecoder::formatOf(bytes);
    const auto declared = ImageDecoder::declaredSize(bytes);
    check(format != ImageDecoder::Format::unknown || !declared, "only a known format declares a size");
    const auto texture = ImageDecoder::decode(bytes);
    if (texture) {
        check(format != ImageDecoder::Format::unknown, "only a known format decodes");
        check(texture->get_width() > 0 && texture->get_width() <= ImageDecoder::maxSide &&
                  texture->get_height() > 0 && texture->get_height() <= ImageDecoder::maxSide,
              "a decoded image has a size within the limit");
        check(declared && declared->width <= static_cast<std::uint32_t>(ImageDecoder::maxSide) &&
                  declared->height <= static_cast<std::uint32_t>(ImageDecoder::maxSide),
              "only an image declaring a size within the limit decodes");
    }
    return 0;
}
