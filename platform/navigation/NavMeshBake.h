// Baked nav meshes: a built Detour mesh as bytes and back, every byte checked before Detour
// sees it, and the file of baked meshes that sits beside a scene, keyed by what each was built from.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class dtNavMesh;

namespace NavMeshBake {

inline constexpr uint32_t kMeshMagic = 0x4e41564d;  // "NAVM"
inline constexpr uint32_t kFormat = 1;

// The mesh's set-up and every tile. Empty if the mesh has no tiles.
std::string Serialize(const dtNavMesh& mesh);

// Serialize's bytes taken apart and checked, without Detour itself: the mesh's set-up and each
// tile's data, as views into `bytes`. False with the reason in error, as for Deserialize.
struct Parsed {
    float orig[3] = {0.0f, 0.0f, 0.0f};  // Detour's dtNavMeshParams, field for field
    float tileWidth = 0.0f;
    float tileHeight = 0.0f;
    int maxTiles = 0;
    int maxPolys = 0;
    std::vector<std::string_view> tiles;
};
bool Parse(std::string_view bytes, Parsed& out, std::string& error);

// A new mesh from Serialize's bytes, or null with the reason in error: a short or
// damaged file, a checksum that does not match, or a tile whose counts or indices
// point outside its own data.
dtNavMesh* Deserialize(std::string_view bytes, std::string& error);

// A scene's baked meshes by key, and a digest of the scene file they were baked from (FNV-1a
// of its bytes), so the scene generator can tell a stale bake without running the game.
// Reading a file that does not exist gives no entries and no error; one that exists must be whole.
using Entries = std::map<uint64_t, std::string>;
bool ReadFile(const std::string& path, Entries& out, std::string& error, uint64_t* sceneDigest = nullptr);
bool WriteFile(const std::string& path, const Entries& entries, std::string& error, uint64_t sceneDigest = 0);
uint64_t Digest(std::string_view bytes);

}  // namespace NavMeshBake
