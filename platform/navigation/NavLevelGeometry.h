// The level's walkable triangles as the nav mesh is built from them, and the key a baked mesh
// is stored under: shared by the desktop's builder and the browser's loader, which must agree
// on it to the bit for a baked mesh to be found.
#pragma once
#include <cstdint>
#include <vector>

#include "core/INavigation.h"
#include "core/Json.h"

class Engine;
struct LoadContext;

// The level's triangles, with a Recast area per triangle and its xz bounds so
// that each tile picks out its own quickly.
struct LevelGeometry {
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<unsigned char> areas;
    std::vector<float> triBounds;  // minX, minZ, maxX, maxZ per triangle
};

namespace nav_level {

// Bump whenever the build itself changes: every baked mesh then stops matching.
inline constexpr uint64_t kBuildRecipe = 1;
inline constexpr int kTileSize = 64;  // cells along a tile's side
inline constexpr int kMaxVertsPerPoly = 6;

// Agents wider than this many cells make every tile's border, and the build, too large.
inline constexpr int kMaxRadiusCells = 64;

// The scene's "navmesh" section: checks the settings; false (and ctx failed) when they are bad.
bool ParseSettings(const Json& section, LoadContext& ctx, NavMeshSettings& out);

// The NavGeometry of every active object, in hierarchy order. False, with the reason
// logged, when there is none.
bool Gather(Engine& engine, const NavMeshSettings& s, LevelGeometry& geo);

// What a baked mesh must have been built from: the triangles, their areas, the settings
// and the build's own constants.
uint64_t KeyOf(const LevelGeometry& geo, const NavMeshSettings& s);

}  // namespace nav_level
