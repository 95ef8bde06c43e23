// Baked nav meshes: a built Detour mesh as bytes and back, every byte checked before Detour
// sees it, and the file of baked meshes that sits beside a scene, keyed by what each was built from.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class dtNavMesh;

namespace NavMeshBake {

// The mesh's set-up and every tile. Empty if the mesh has no tiles.
std::string Serialize(const dtNavMesh& mesh);

// A new mesh from Serialize's bytes, or null with the reason in error: a short or
// damaged file, a checksum that does not match, or a tile whose counts or indices
// point outside its own data.
dtNavMesh* Deserialize(std::string_view bytes, std::string& error);

// A scene's baked meshes by key. Reading a file that does not exist gives no entries
// and no error; a file that exists must be whole.
using Entries = std::map<uint64_t, std::string>;
bool ReadFile(const std::string& path, Entries& out, std::string& error);
bool WriteFile(const std::string& path, const Entries& entries, std::string& error);

}  // namespace NavMeshBake
