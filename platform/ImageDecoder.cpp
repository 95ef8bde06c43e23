// PNG and JPEG decoding through stb_image; the only place its implementation
// is compiled.
#include "platform/ImageDecoder.h"

#include <climits>

// Only the formats our servers and assets use: every decoder left out is
// parser surface we do not expose to downloaded bytes.
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
// A second guard behind the pixel limit: stb refuses anything wider or taller
// than this by itself, whatever the caller's limits say.
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {
struct StbiPixels {
    stbi_uc* data = nullptr;
    ~StbiPixels() { stbi_image_free(data); }
};

std::string Reason() {
    const char* reason = stbi_failure_reason();
    return reason ? reason : "unknown reason";
}
}  // namespace

DecodedImage ImageDecoder::Decode(std::span<const uint8_t> bytes, const ImageDecodeLimits& limits,
                                  const std::string& name) {
    DecodedImage result;
    if (bytes.empty()) {
        result.error = "image is empty";
        return result;
    }
    if (bytes.size() > limits.maxBytes || bytes.size() > static_cast<size_t>(INT_MAX)) {
        result.error = "image of " + std::to_string(bytes.size()) + " bytes exceeds the limit of " +
                       std::to_string(limits.maxBytes) + " bytes";
        result.limitHit = true;
        return result;
    }
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
        result.error = "not a PNG or JPEG image (" + Reason() + ")";
        return result;
    }
    if (width <= 0 || height <= 0) {
        result.error = "image has no pixels";
        return result;
    }
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (pixels > limits.maxPixels) {
        result.error = "image of " + std::to_string(width) + "x" + std::to_string(height) +
                       " pixels exceeds the limit of " + std::to_string(limits.maxPixels) + " pixels";
        result.limitHit = true;
        return result;
    }

    StbiPixels decoded;
    int decodedWidth = 0, decodedHeight = 0;
    decoded.data = stbi_load_from_memory(bytes.data(), length, &decodedWidth, &decodedHeight, &channels, 4);
    if (!decoded.data) {
        result.error = "image could not be decoded (" + Reason() + ")";
        return result;
    }
    // The header was already checked, but the decoder has the last word on the size.
    if (decodedWidth != width || decodedHeight != height) {
        result.error = "image size changed while decoding";
        return result;
    }

    auto texture = std::make_shared<Texture>();
    texture->width = width;
    texture->height = height;
    texture->name = name;
    texture->rgba.assign(decoded.data, decoded.data + pixels * 4);
    result.texture = std::move(texture);
    return result;
}
