// Baked nav meshes to and from Detour's own mesh: the desktop build's half of NavMeshBake (the
// browser hands Parse's tiles to its own Detour).
#include <DetourAlloc.h>
#include <DetourNavMesh.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/navigation/NavMeshBake.h"

namespace {
template <class T>
void Put(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// dtAllocNavMesh takes its memory from Detour's allocator, so a plain delete would not match it.
struct MeshDeleter {
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
}  // namespace

namespace NavMeshBake {

// The body is built first because its length and digest go in front of it. The slots are walked
// twice with the same test, since the tile count precedes the tiles; if the two tests differed,
// Parse would find too few or too many.
std::string Serialize(const dtNavMesh& mesh) {
    std::string body;
    Put(body, *mesh.getParams());
    uint32_t tiles = 0;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh.getTile(i);
        if (tile && tile->header && tile->dataSize > 0) ++tiles;
    }
    if (tiles == 0) return {};
    Put(body, tiles);
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh.getTile(i);
        if (!tile || !tile->header || tile->dataSize <= 0) continue;
        Put(body, static_cast<uint32_t>(tile->dataSize));
        body.append(reinterpret_cast<const char*>(tile->data), static_cast<size_t>(tile->dataSize));
    }
    std::string out;
    Put(out, kMeshMagic);
    Put(out, kFormat);
    Put(out, static_cast<uint64_t>(body.size()));
    Put(out, Digest(body));
    return out + body;
}

// The caller owns the result and frees it with dtFreeNavMesh. Nothing in it points into `bytes`
// afterwards. On an early return the unique_ptr frees the mesh along with the tiles already added.
dtNavMesh* Deserialize(std::string_view bytes, std::string& error) {
    Parsed parsed;
    if (!Parse(bytes, parsed, error)) return nullptr;
    std::unique_ptr<dtNavMesh, MeshDeleter> mesh(dtAllocNavMesh());
    dtNavMeshParams params{};
    std::copy(parsed.orig, parsed.orig + 3, params.orig);
    params.tileWidth = parsed.tileWidth;
    params.tileHeight = parsed.tileHeight;
    params.maxTiles = parsed.maxTiles;
    params.maxPolys = parsed.maxPolys;
    if (!mesh || dtStatusFailed(mesh->init(&params))) {
        error = "the baked nav mesh could not be set up";
        return nullptr;
    }
    for (size_t t = 0; t < parsed.tiles.size(); ++t) {
        const std::string_view data = parsed.tiles[t];
        // Detour keeps and frees the tile's memory, which must come from its allocator.
        auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(data.size()), DT_ALLOC_PERM));
        if (!copy) {
            error = "out of memory for the baked nav mesh";
            return nullptr;
        }
        std::memcpy(copy, data.data(), data.size());
        // With DT_TILE_FREE_DATA the mesh owns the copy once addTile succeeds; after a failure it
        // is still ours to free. A last reference of 0 lets the mesh choose the slot. Detour
        // refuses a second tile at a place already taken.
        if (dtStatusFailed(
                mesh->addTile(copy, static_cast<int>(data.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(copy);
            error = "tile " + std::to_string(t) + " of the baked nav mesh does not fit the mesh";
            return nullptr;
        }
    }
    return mesh.release();
}

}  // namespace NavMeshBake
