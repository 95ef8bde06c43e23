// Fuzz target: the image decoder on any bytes, with the limits downloads use and with
// small ones, so that both the refusal and the decode paths are reached.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/image/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (const ImageDecodeLimits& limits : {ImageDecodeLimits{}, ImageDecodeLimits{64 * 1024, 256 * 256}}) {
        const DecodedImage image = ImageDecoder::Decode(bytes, limits);
        if (image.texture) {
            const Texture& t = *image.texture;
            if (t.width <= 0 || t.height <= 0 || static_cast<size_t>(t.width) * t.height > limits.maxPixels ||
                t.rgba.size() != static_cast<size_t>(t.width) * t.height * 4)
                __builtin_trap();
        } else if (image.error.empty()) {
            __builtin_trap();
        }
    }
    return 0;
}
