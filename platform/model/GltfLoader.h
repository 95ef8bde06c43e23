// Reads binary glTF 2.0 (.glb) into a Model, checking every count, index and byte range
// first so a broken or hostile file is refused with the place and the reason.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/Model.h"
#include "platform/image/ImageDecoder.h"

struct ModelLoadLimits {
    size_t maxBytes = 32 * 1024 * 1024;
    size_t maxVertices = 1 << 20;  // over all primitives
    size_t maxIndices = 3 << 20;
    size_t maxNodes = 4096;
    size_t maxMaterials = 256;
    size_t maxImages = 64;
    size_t maxKeys = 1 << 20;  // animation keys over all channels
    ImageDecodeLimits images{8 * 1024 * 1024, 1024 * 1024};
};

struct LoadedModel {
    std::shared_ptr<Model> model;  // set on success
    std::string error;             // "place: reason" when refused
    bool limitHit = false;         // refused by size, not because the data was bad
};

class GltfLoader {
public:
    // Only what the file holds is read: buffers and images named by an outside address
    // (a file path or a web address) are refused, never fetched.
    static LoadedModel Load(std::span<const uint8_t> bytes, const ModelLoadLimits& limits,
                            const std::string& name = {});
};
