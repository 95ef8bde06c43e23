// Fuzz target: the glTF reader on any bytes, with the game's limits and with small ones,
// so that the refusals and the full read are both reached. A model that loads holds only
// indices that name what exists.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/model/GltfLoader.h"

namespace {
ModelLoadLimits Small() {
    ModelLoadLimits l;
    l.maxBytes = 256 * 1024;
    l.maxVertices = 4096;
    l.maxIndices = 12288;
    l.maxNodes = 64;
    l.maxKeys = 4096;
    l.images = {64 * 1024, 128 * 128};
    return l;
}

void CheckModel(const Model& m) {
    for (const ModelMesh& mesh : m.meshes)
        for (const ModelPrimitive& p : mesh.primitives) {
            if (p.indices.size() % 3 != 0) __builtin_trap();
            for (uint32_t i : p.indices)
                if (i >= p.positions.size()) __builtin_trap();
            if (p.material >= static_cast<int>(m.materials.size())) __builtin_trap();
        }
    for (const ModelNode& n : m.nodes)
        if (n.mesh >= static_cast<int>(m.meshes.size()) || n.parent >= static_cast<int>(m.nodes.size()))
            __builtin_trap();
    for (size_t i = 0; i < m.nodes.size(); ++i) (void)m.Subtree(static_cast<int>(i));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (const ModelLoadLimits& limits : {ModelLoadLimits{}, Small()}) {
        const LoadedModel loaded = GltfLoader::Load(bytes, limits, "fuzz");
        if (loaded.model)
            CheckModel(*loaded.model);
        else if (loaded.error.empty())
            __builtin_trap();
    }
    return 0;
}
