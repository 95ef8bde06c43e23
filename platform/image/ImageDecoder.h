// Decodes downloaded PNG and JPEG bytes into RGBA8 textures, refusing
// oversized or malformed images before they cost any memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/Texture.h"

struct ImageDecodeLimits {
    size_t maxBytes = 4 * 1024 * 1024;
    size_t maxPixels = 2048 * 2048;
};

struct DecodedImage {
    std::shared_ptr<Texture> texture;  // set on success
    std::string error;                 // empty on success
    bool limitHit = false;             // refused by size, not because the data was bad
};

class ImageDecoder {
public:
    // The header is read first so a picture that would not fit the limits is
    // refused without allocating its pixels.
    static DecodedImage Decode(std::span<const uint8_t> bytes, const ImageDecodeLimits& limits,
                               const std::string& name = {});
};
