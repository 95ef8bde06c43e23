// RecastNavigation: the tiled nav mesh build, its bake, and path queries; the agents and
// their crowd are in RecastNavigationAgents.cpp.
#include "platform/navigation/RecastNavigation.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <glm/glm.hpp>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/NavMeshAgent.h"
#include "core/Transform.h"
#include "platform/navigation/NavLevelGeometry.h"
#include "platform/navigation/NavMeshBake.h"
#include "platform/navigation/RecastShared.h"

using namespace recast_shared;

namespace {

// One tile of the mesh; data stays null for a tile with nothing walkable.
bool BuildTile(BuildContext& ctx, const rcConfig& base, const float* bmin, const float* bmax, int tx, int ty,
               const LevelGeometry& geo, const NavMeshSettings& s, int maxPolysPerTile, unsigned char*& data,
               int& dataSize) {
    // Cleared first because true with null data is how an empty tile is reported, while false
    // means that the build failed.
    data = nullptr;
    dataSize = 0;
    rcConfig cfg = base;
    // The tile's box is widened by the border on all four sides, and ty runs along z. With 64
    // cells of 0.25 and a border of 5 cells, tile 1 covers 14.75 to 33.25 from the mesh's origin:
    // 18.5 units, or the 74 cells of cfg.width.
    const float tileWorld = static_cast<float>(cfg.tileSize) * cfg.cs;
    const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmin[0] = bmin[0] + static_cast<float>(tx) * tileWorld - border;
    cfg.bmin[1] = bmin[1];
    cfg.bmin[2] = bmin[2] + static_cast<float>(ty) * tileWorld - border;
    cfg.bmax[0] = bmin[0] + static_cast<float>(tx + 1) * tileWorld + border;
    cfg.bmax[1] = bmax[1];
    cfg.bmax[2] = bmin[2] + static_cast<float>(ty + 1) * tileWorld + border;

    std::vector<int> tileTris;
    std::vector<unsigned char> tileAreas;
    const size_t triCount = geo.tris.size() / 3;
    for (size_t t = 0; t < triCount; ++t) {
        const float* b = &geo.triBounds[t * 4];
        // Skips triangles whose xz box lies wholly outside the widened tile; one that just touches
        // is kept. A triangle near an edge goes to several tiles, so that neighbours see the same
        // ground there.
        if (b[0] > cfg.bmax[0] || b[2] < cfg.bmin[0] || b[1] > cfg.bmax[2] || b[3] < cfg.bmin[2]) continue;
        tileTris.insert(tileTris.end(), geo.tris.begin() + static_cast<long>(t * 3),
                        geo.tris.begin() + static_cast<long>(t * 3 + 3));
        tileAreas.push_back(geo.areas[t]);
    }
    if (tileTris.empty()) return true;

    HeightfieldPtr solid(rcAllocHeightfield());
    if (!solid ||
        !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return false;
    // The picked triangles still index the level's whole vertex list, so that list is passed
    // complete.
    if (!rcRasterizeTriangles(&ctx, geo.verts.data(), static_cast<int>(geo.verts.size() / 3), tileTris.data(),
                              tileAreas.data(), static_cast<int>(tileAreas.size()), *solid,
                              cfg.walkableClimb))
        return false;
    // This filter can mark spans walkable, while the two after it take the mark away. Run later,
    // it could bring back ledges and low spaces they had ruled out.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    CompactPtr chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return false;
    // The compact field holds what the later steps read, so the larger one is given up early to
    // keep the peak memory down.
    solid.reset();
    // Pulls the walkable area in by the agent's radius, so that a path for the agent's centre
    // keeps clear of walls. It must come before the distance field and the regions, which are
    // worked out from what is left.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return false;
    // Watershed regions: the best polygons for open ground, and deterministic.
    if (!rcBuildDistanceField(&ctx, *chf)) return false;
    if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return false;

    ContoursPtr cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return false;
    // Erosion or the minimum region size can leave nothing, which is an empty tile and not a
    // failure.
    if (cset->nconts == 0) return true;
    PolyMeshPtr pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return false;
    DetailPtr dmesh(rcAllocPolyMeshDetail());
    if (!dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return false;
    if (pmesh->npolys == 0) return true;
    // Detour's tile data holds vertex numbers in 16 bits, and maxPolysPerTile is what the mesh's
    // references have room for beside the tile bits.
    if (pmesh->nverts >= 0xffff || pmesh->npolys > maxPolysPerTile) {
        Log::Error("navigation: a nav mesh tile has too many polygons; use a larger cell size");
        return false;
    }
    // Polygons of other areas stay in the mesh with no flags. Detour's standard filter wants at
    // least one included flag, so queries do not enter them.
    for (int i = 0; i < pmesh->npolys; ++i)
        pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

    dtNavMeshCreateParams p{};
    p.verts = pmesh->verts;
    p.vertCount = pmesh->nverts;
    p.polys = pmesh->polys;
    p.polyAreas = pmesh->areas;
    p.polyFlags = pmesh->flags;
    p.polyCount = pmesh->npolys;
    p.nvp = pmesh->nvp;
    p.detailMeshes = dmesh->meshes;
    p.detailVerts = dmesh->verts;
    p.detailVertsCount = dmesh->nverts;
    p.detailTris = dmesh->tris;
    p.detailTriCount = dmesh->ntris;
    // Detour wants these three in world units, so they come from the settings and not from the
    // cell counts in cfg.
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.maxClimb;
    p.tileX = tx;
    p.tileY = ty;
    p.tileLayer = 0;
    rcVcopy(p.bmin, pmesh->bmin);
    rcVcopy(p.bmax, pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    // Allocates `data` with Detour's allocator. The caller must pass it to addTile or release it
    // with dtFree.
    return dtCreateNavMeshData(&p, &data, &dataSize);
}

}  // namespace

// Registers the section during static initialisation; the comma expression throws away the call's
// result and gives the member its value.
const bool RecastNavigation::sectionRegistered_ =
    (Engine::RegisterSceneSection("navmesh", &RecastNavigation::LoadSection), true);

RecastNavigation::RecastNavigation(Engine& engine) : engine_(engine) {
    // A scene without a "navmesh" section has no mesh: the last level's must not linger.
    sceneListenerId_ = engine_.AddSceneLoadedListener([this](const std::string&) {
        // Relies on BuildForScene having raised the flag before the listener runs; otherwise a
        // mesh just built would be cleared. Lowering it again readies the check for the next
        // scene.
        if (!builtForThisScene_) ClearNavMesh();
        builtForThisScene_ = false;
    });
}

RecastNavigation::~RecastNavigation() {
    // The listener captured `this`, so it must not outlive the object.
    engine_.RemoveSceneLoadedListener(sceneListenerId_);
}

// ---------------------------------------------------------------- scene section

bool RecastNavigation::ParseSettings(const Json& section, LoadContext& ctx, NavMeshSettings& out) {
    return nav_level::ParseSettings(section, ctx, out);
}

void RecastNavigation::LoadSection(Engine& engine, const Json& section, LoadContext& ctx) {
    NavMeshSettings settings;
    if (!ParseSettings(section, ctx, settings)) return;
    // The old level still stands while the file loads; build once the new one is live.
    // A scene's baked meshes sit beside it: GamePlay.json, GamePlay.navmesh.
    std::string baked;
    if (!ctx.file.empty()) baked = std::filesystem::path(ctx.file).replace_extension(".navmesh").string();
    Engine* owner = &engine;
    // Runs after this method has returned, so the settings and path are captured by value. The
    // service is looked up at that later time. Only a RecastNavigation takes the baked file;
    // another INavigation builds from the settings alone. An empty path, from a load without a
    // file name, skips the bake.
    ctx.whenLive.push_back([owner, settings, baked] {
        INavigation* nav = owner->GetService<INavigation>();
        if (!nav) {
            Log::Error("navigation: the scene asks for a nav mesh but no navigation service is set up");
            return;
        }
        if (auto* recast = dynamic_cast<RecastNavigation*>(nav)) {
            recast->BuildForScene(settings, baked);
        } else {
            nav->BuildNavMesh(settings);
        }
    });
}

// Raises the flag before anything can fail, so it records that the scene asked for a mesh, not
// that it got one. The geometry is gathered even when a bake exists, because the key to look up is
// computed from it. A missing file or key falls through to the build without a message, an
// unreadable one with an error.
void RecastNavigation::BuildForScene(const NavMeshSettings& settings, const std::string& bakedFile) {
    builtForThisScene_ = true;
    ClearNavMesh();
    // Must be set before LoadNavMesh or BuildFromGeometry, as Adopt takes the agent radius from
    // settings_.
    settings_ = settings;
    auto geo = std::make_unique<LevelGeometry>();
    if (!GatherGeometry(settings, *geo)) return;
    if (useBaked_ && !bakedFile.empty()) {
        NavMeshBake::Entries baked;
        std::string error;
        if (!NavMeshBake::ReadFile(bakedFile, baked, error)) {
            Log::Error("navigation: " + error + "; building the mesh instead");
        } else if (auto it = baked.find(key_); it != baked.end()) {
            if (LoadNavMesh(it->second, error)) return;
            Log::Error("navigation: " + bakedFile + ": " + error + "; building the mesh instead");
        }
    }
    BuildFromGeometry(settings, *geo);
}

// ---------------------------------------------------------------- build

bool RecastNavigation::BuildNavMesh(const NavMeshSettings& s) {
    ClearNavMesh();
    settings_ = s;
    auto geo = std::make_unique<LevelGeometry>();
    return GatherGeometry(s, *geo) && BuildFromGeometry(s, *geo);
}

bool RecastNavigation::GatherGeometry(const NavMeshSettings& s, LevelGeometry& geo) {
    if (!nav_level::Gather(engine_, s, geo)) return false;
    // Computed along with the geometry, so key_ belongs to the triangles and settings of the
    // latest successful gathering.
    key_ = nav_level::KeyOf(geo, s);
    return true;
}

bool RecastNavigation::BuildFromGeometry(const NavMeshSettings& s, const LevelGeometry& geo) {
    float bmin[3], bmax[3];
    rcCalcBounds(geo.verts.data(), static_cast<int>(geo.verts.size() / 3), bmin, bmax);
    // Recast keeps span heights in 13 bits, at most 8191 cells: a cell height of 0.2 allows a
    // level about 1638 units tall.
    if ((bmax[1] - bmin[1]) / s.cellHeight > static_cast<float>(RC_SPAN_MAX_HEIGHT)) {
        Log::Error("navigation: the level is too tall for a cell height of " + std::to_string(s.cellHeight));
        return false;
    }

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.maxSlope;
    // Height and radius round up and climb rounds down, so the mesh does not promise more than the
    // agent can do. With cells of 0.3, a height of 2 gives 7 cells, a radius of 0.5 gives 2, and a
    // climb of 0.4 gives 1.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.maxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Both areas count cells, so their real size follows the cell size: at 0.25, 64 cells are 4
    // square units and 400 are 25.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = kMaxVertsPerPoly;
    cfg.tileSize = kTileSize;
    // Erosion also eats in from the edge of the sampled window, as nothing is known beyond it. The
    // border takes that loss, with 3 cells to spare, so the tile proper stays whole. A radius of 2
    // cells gives a border of 5 and a width of 74.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.detailSampleMaxError = cfg.ch;

    // The grid's size in a wide type first (Recast's own count is an int), and the work of
    // building it: every tile samples its own cells and a border as wide as the agent.
    const double cellsX = std::floor((static_cast<double>(bmax[0]) - bmin[0]) / cfg.cs + 0.5);
    const double cellsZ = std::floor((static_cast<double>(bmax[2]) - bmin[2]) / cfg.cs + 0.5);
    const double tileSide = static_cast<double>(kTileSize) + 2.0 * cfg.borderSize;
    // For 200 x 100 cells and a border of 5: 4 x 2 tiles of 74 x 74 cells, 43808 to sample.
    const double sampled =
        std::ceil(cellsX / kTileSize) * std::ceil(cellsZ / kTileSize) * tileSide * tileSide;
    // Written as a negated "all within limits" so that NaN, which fails every comparison, is
    // refused too.
    if (!(cellsX <= kMaxGridSide && cellsZ <= kMaxGridSide && sampled <= kMaxSampledCells)) {
        Log::Error("navigation: the level is " + Short(cellsX) + " x " + Short(cellsZ) +
                   " cells at a cell size of " + Short(s.cellSize) + ", " + Short(sampled) +
                   " to sample with the agent's border; at most " + std::to_string(kMaxGridSide) +
                   " a side and " + std::to_string(kMaxSampledCells) + " to sample");
        return false;
    }
    int gridW = 0, gridH = 0;
    rcCalcGridSize(bmin, bmax, cfg.cs, &gridW, &gridH);
    // Rounds up to whole tiles: 65 cells need 2. The lower limit of 1 covers a level too thin to
    // fill a cell.
    const long long tilesX = std::max(1, (gridW + kTileSize - 1) / kTileSize);
    const long long tilesY = std::max(1, (gridH + kTileSize - 1) / kTileSize);
    if (tilesX * tilesY > (1LL << kMaxTileBits)) {
        Log::Error("navigation: the level is too large for a cell size of " + std::to_string(s.cellSize) +
                   " (" + std::to_string(tilesX * tilesY) + " tiles)");
        return false;
    }
    // A polygon reference shares its bits between tile and polygon numbers, so more tiles leave
    // fewer polygons for each. 20 tiles take 5 bits, or 32 slots. Shifting 1 also makes maxTiles a
    // power of two, which NavMeshBake::Parse demands when a bake is read back.
    const int tileBits = Log2(NextPow2(static_cast<unsigned int>(tilesX * tilesY)));
    const int polyBits = kRefBits - tileBits;

    auto d = std::make_unique<Detour>();
    dtNavMeshParams params{};
    // The same origin and tile size as in BuildTile; otherwise the tiles' coordinates would not
    // match the places where Detour looks for them.
    rcVcopy(params.orig, bmin);
    params.tileWidth = static_cast<float>(kTileSize) * cfg.cs;
    params.tileHeight = static_cast<float>(kTileSize) * cfg.cs;
    params.maxTiles = 1 << tileBits;
    params.maxPolys = 1 << polyBits;
    d->nav.reset(dtAllocNavMesh());
    if (!d->nav || dtStatusFailed(d->nav->init(&params))) {
        Log::Error("navigation: the nav mesh could not be set up");
        return false;
    }
    BuildContext ctx;
    int tiles = 0;
    for (int ty = 0; ty < tilesY; ++ty) {
        for (int tx = 0; tx < tilesX; ++tx) {
            unsigned char* data = nullptr;
            int size = 0;
            if (!BuildTile(ctx, cfg, bmin, bmax, tx, ty, geo, s, params.maxPolys, data, size)) {
                Log::Error("navigation: building nav mesh tile " + std::to_string(tx) + "," +
                           std::to_string(ty) + " failed");
                return false;
            }
            if (!data) continue;
            // On success the mesh owns the data and frees it with the tile; on failure it is still
            // ours.
            if (dtStatusFailed(d->nav->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
                dtFree(data);
                Log::Error("navigation: a nav mesh tile could not be added");
                return false;
            }
            ++tiles;
        }
    }
    if (tiles == 0) {
        Log::Error("navigation: the level's geometry has nothing walkable for these nav mesh settings");
        return false;
    }
    // Until here the mesh hangs on the local `d` alone, so each early return above drops it and
    // leaves detour_ as it was.
    return Adopt(std::move(d));
}

// The bytes are needed only during the call. A mesh already in use is replaced once the new one is
// ready, and stays if loading fails. The caller vouches for the match: the bytes carry no key to
// compare with key_.
bool RecastNavigation::LoadNavMesh(std::string_view bytes, std::string& error) {
    dtNavMesh* mesh = NavMeshBake::Deserialize(bytes, error);
    if (!mesh) return false;
    auto d = std::make_unique<Detour>();
    d->nav.reset(mesh);
    if (!Adopt(std::move(d))) {
        error = "the loaded mesh could not be set up for queries";
        return false;
    }
    return true;
}

std::string RecastNavigation::SerializeNavMesh() const {
    return detour_ ? NavMeshBake::Serialize(*detour_->nav) : std::string();
}

// Completes a mesh with its query and crowd, both of which point at d->nav, and installs it as the
// last step that matters. A failure before the move leaves detour_ untouched.
bool RecastNavigation::Adopt(std::unique_ptr<Detour> d) {
    const NavMeshSettings& s = settings_;
    d->query.reset(dtAllocNavMeshQuery());
    if (!d->query || dtStatusFailed(d->query->init(d->nav.get(), kMaxQueryNodes))) {
        Log::Error("navigation: the nav mesh query could not be set up");
        return false;
    }
    // The crowd's largest radius is fixed when it is set up, so the agents already registered are
    // counted in, with 0.1 as the least.
    float maxRadius = std::max(s.agentRadius, 0.1f);
    for (auto& slot : slots_)
        if (auto* a = slot->agent.Get()) maxRadius = std::max(maxRadius, a->radius);
    d->crowd.reset(dtAllocCrowd());
    if (!d->crowd || !d->crowd->init(kMaxAgents, maxRadius, d->nav.get())) {
        Log::Error("navigation: the agent crowd could not be set up");
        return false;
    }
    detour_ = std::move(d);
    for (auto& slot : slots_)
        if (auto* a = slot->agent.Get()) Place(*slot, a->transform()->position());
    return true;
}

// Crowd indices mean nothing once the crowd goes with detour_, so each slot goes back to having
// none. The slots themselves stay, which is how Adopt can place the same agents on the next mesh.
void RecastNavigation::ClearNavMesh() {
    for (auto& slot : slots_) {
        slot->crowdIndex = -1;
        slot->hasTarget = false;
        slot->holding = false;
        slot->partial = false;
        if (auto* a = slot->agent.Get()) a->ServiceState() = NavMeshAgent::State{};
    }
    detour_.reset();
}

bool RecastNavigation::HasNavMesh() const {
    return detour_ != nullptr;
}

int RecastNavigation::PolygonCount() const {
    if (!detour_) return 0;
    const dtNavMesh& nav = *detour_->nav;
    int count = 0;
    for (int i = 0; i < nav.getMaxTiles(); ++i) {
        const dtMeshTile* tile = nav.getTile(i);
        // A slot without a header holds no tile. Polygons whose flags are 0 are counted as well.
        if (tile && tile->header) count += tile->header->polyCount;
    }
    return count;
}

// Covers the tiles' bytes in slot order, without the mesh's parameters, so the same tiles in other
// slots give another value. 0 stands for no mesh.
uint64_t RecastNavigation::MeshDigest() const {
    if (!detour_) return 0;
    const dtNavMesh& nav = *detour_->nav;
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (int i = 0; i < nav.getMaxTiles(); ++i) {
        const dtMeshTile* tile = nav.getTile(i);
        if (!tile || !tile->header) continue;
        for (int b = 0; b < tile->dataSize; ++b) {
            h ^= tile->data[b];
            h *= 1099511628211ull;
        }
    }
    return h;
}

// ---------------------------------------------------------------- queries

bool RecastNavigation::SamplePosition(const glm::vec3& point, glm::vec3& onMesh) const {
    if (!detour_) return false;
    dtPolyRef ref = 0;
    return SnapToMesh(*detour_->query, detour_->filter, point, onMesh, ref);
}

// Snaps both ends to the mesh, finds the chain of polygons between them, then pulls a straight
// line through it to get the corners. An unbroken straight run gives two, the start and the end.
// False leaves `corners` empty.
bool RecastNavigation::CalculatePath(const glm::vec3& from, const glm::vec3& to,
                                     std::vector<glm::vec3>& corners, bool* partial) const {
    corners.clear();
    if (partial) *partial = false;
    if (!detour_) return false;
    const dtNavMeshQuery& q = *detour_->query;
    glm::vec3 start, end;
    dtPolyRef startRef = 0, endRef = 0;
    if (!SnapToMesh(q, detour_->filter, from, start, startRef) ||
        !SnapToMesh(q, detour_->filter, to, end, endRef))
        return false;
    dtPolyRef polys[kMaxPathPolys];
    int npolys = 0;
    const dtStatus status =
        q.findPath(startRef, endRef, &start.x, &end.x, &detour_->filter, polys, &npolys, kMaxPathPolys);
    if (dtStatusFailed(status) || npolys == 0) return false;
    // The chain stops short when the goal cannot be reached or when the node pool or `polys` runs
    // out. `end` then moves onto the last polygon, because the straight path must finish inside
    // the chain it is given.
    if (polys[npolys - 1] != endRef) {
        // Cut short: the path ends at the point of its last polygon nearest the goal.
        if (partial) *partial = true;
        float closest[3];
        if (dtStatusFailed(q.closestPointOnPoly(polys[npolys - 1], &end.x, closest, nullptr))) return false;
        end = Vec(closest);
    }
    float points[kMaxPathPolys * 3];
    int npoints = 0;
    if (dtStatusFailed(q.findStraightPath(&start.x, &end.x, polys, npolys, points, nullptr, nullptr, &npoints,
                                          kMaxPathPolys)))
        return false;
    for (int i = 0; i < npoints; ++i) corners.push_back(Vec(&points[i * 3]));
    return !corners.empty();
}
