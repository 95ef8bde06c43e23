// RecastNavigation: the tiled nav mesh build, path queries, and the crowd that
// moves the agents, with the stopping distance the crowd itself does not know.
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
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/NavGeometry.h"
#include "core/NavMeshAgent.h"
#include "platform/navigation/NavMeshBake.h"

namespace {

constexpr int kTileSize = 64;  // cells along a tile's side
constexpr int kMaxVertsPerPoly = 6;
// A 32-bit polygon reference holds the tile, the polygon and at least ten bits
// of salt; of the 22 bits for tile and polygon the tiles get at most 14.
constexpr int kRefBits = 22;
constexpr int kMaxTileBits = 14;
// Caps on the grid a level is sampled on: an agent's border, a side, and the cells of all
// tiles with their borders (a build of that many takes a few seconds).
constexpr int kMaxRadiusCells = 64;
constexpr long long kMaxGridSide = 16384;
constexpr long long kMaxSampledCells = 1LL << 23;
constexpr int kMaxAgents = 128;

// A setting or a count as a person would write it: 0.1, 20000, 1e+30.
std::string Short(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}
constexpr int kMaxQueryNodes = 2048;
constexpr int kMaxPathPolys = 256;
constexpr int kMaxCorners = 16;
// Long frames are cut into crowd steps no longer than this, so that a stall
// does not throw agents through corners.
constexpr float kMaxCrowdStep = 0.05f;
// With no stopping distance the crowd only creeps up on its goal; this close is there.
constexpr float kArrivalDistance = 0.05f;
// Near its goal, an agent whose steering asks for less than this share of its
// speed has come as close as the crowd will take it.
constexpr float kStallSpeedShare = 0.05f;
// A halted agent pushed this much past its stopping distance walks back.
constexpr float kResumeSlack = 0.5f;
// A transform that moved more than this since the crowd wrote it was moved by hand.
constexpr float kMovedEpsilon = 1e-3f;
constexpr unsigned short kWalkFlag = 1;
// Destinations and agents off the mesh move to the nearest mesh point in this box (half sizes).
const float kSnapHalfExtents[3] = {2.0f, 4.0f, 2.0f};

template <class T, void (*Free)(T*)>
struct FreeWith {
    void operator()(T* p) const { Free(p); }
};
using HeightfieldPtr = std::unique_ptr<rcHeightfield, FreeWith<rcHeightfield, rcFreeHeightField>>;
using CompactPtr =
    std::unique_ptr<rcCompactHeightfield, FreeWith<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContoursPtr = std::unique_ptr<rcContourSet, FreeWith<rcContourSet, rcFreeContourSet>>;
using PolyMeshPtr = std::unique_ptr<rcPolyMesh, FreeWith<rcPolyMesh, rcFreePolyMesh>>;
using DetailPtr = std::unique_ptr<rcPolyMeshDetail, FreeWith<rcPolyMeshDetail, rcFreePolyMeshDetail>>;
using NavMeshPtr = std::unique_ptr<dtNavMesh, FreeWith<dtNavMesh, dtFreeNavMesh>>;
using QueryPtr = std::unique_ptr<dtNavMeshQuery, FreeWith<dtNavMeshQuery, dtFreeNavMeshQuery>>;
using CrowdPtr = std::unique_ptr<dtCrowd, FreeWith<dtCrowd, dtFreeCrowd>>;

// Recast's own complaints go to the log; its timers stay off.
class BuildContext : public rcContext {
public:
    BuildContext() : rcContext(true) { enableTimer(false); }

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_ERROR) Log::Error("navigation: " + std::string(msg, static_cast<size_t>(len)));
    }
};

glm::vec3 Vec(const float* p) {
    return {p[0], p[1], p[2]};
}

unsigned int NextPow2(unsigned int v) {
    unsigned int p = 1;
    while (p < v) p <<= 1;
    return p;
}
int Log2(unsigned int v) {
    int bits = 0;
    while ((1u << bits) < v) ++bits;
    return bits;
}

bool SnapToMesh(const dtNavMeshQuery& query, const dtQueryFilter& filter, const glm::vec3& point,
                glm::vec3& onMesh, dtPolyRef& ref) {
    float nearest[3];
    ref = 0;
    const dtStatus status = query.findNearestPoly(&point.x, kSnapHalfExtents, &filter, &ref, nearest);
    if (dtStatusFailed(status) || ref == 0) return false;
    onMesh = Vec(nearest);
    return true;
}

dtCrowdAgentParams ParamsOf(const NavMeshAgent& agent, bool avoid) {
    dtCrowdAgentParams p{};
    p.radius = std::max(agent.radius, 0.0f);
    p.height = std::max(agent.height, 0.01f);
    p.maxAcceleration = std::max(agent.acceleration, 0.0f);
    p.maxSpeed = std::max(agent.speed, 0.0f);
    const float reach = std::max(p.radius, 0.1f);
    p.collisionQueryRange = reach * 12.0f;
    p.pathOptimizationRange = reach * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags =
        DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION;
    if (avoid) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    p.userData = nullptr;
    return p;
}

}  // namespace

// The level's triangles, with a Recast area per triangle and its xz bounds so
// that each tile picks out its own quickly.
struct LevelGeometry {
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<unsigned char> areas;
    std::vector<float> triBounds;  // minX, minZ, maxX, maxZ per triangle
};

namespace {

// One tile of the mesh; data stays null for a tile with nothing walkable.
bool BuildTile(BuildContext& ctx, const rcConfig& base, const float* bmin, const float* bmax, int tx, int ty,
               const LevelGeometry& geo, const NavMeshSettings& s, int maxPolysPerTile, unsigned char*& data,
               int& dataSize) {
    data = nullptr;
    dataSize = 0;
    rcConfig cfg = base;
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
    if (!rcRasterizeTriangles(&ctx, geo.verts.data(), static_cast<int>(geo.verts.size() / 3), tileTris.data(),
                              tileAreas.data(), static_cast<int>(tileAreas.size()), *solid,
                              cfg.walkableClimb))
        return false;
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    CompactPtr chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return false;
    solid.reset();
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return false;
    // Watershed regions: the best polygons for open ground, and deterministic.
    if (!rcBuildDistanceField(&ctx, *chf)) return false;
    if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return false;

    ContoursPtr cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return false;
    if (cset->nconts == 0) return true;
    PolyMeshPtr pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return false;
    DetailPtr dmesh(rcAllocPolyMeshDetail());
    if (!dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return false;
    if (pmesh->npolys == 0) return true;
    if (pmesh->nverts >= 0xffff || pmesh->npolys > maxPolysPerTile) {
        Log::Error("navigation: a nav mesh tile has too many polygons; use a larger cell size");
        return false;
    }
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
    return dtCreateNavMeshData(&p, &data, &dataSize);
}

}  // namespace

struct RecastNavigation::Detour {
    NavMeshPtr nav;
    QueryPtr query;
    CrowdPtr crowd;
    dtQueryFilter filter;  // every walkable polygon, as the crowd's own default filter
};

struct RecastNavigation::Slot {
    Ref<NavMeshAgent> agent;
    const NavMeshAgent* key = nullptr;
    int crowdIndex = -1;
    bool hasTarget = false;
    glm::vec3 requested{0.0f};  // as asked for, to tell a moved chase target from a still one
    glm::vec3 target{0.0f};     // on the mesh
    dtPolyRef targetRef = 0;
    bool holding = false;       // arrived: braking or standing inside the stopping distance
    glm::vec3 holdPoint{0.0f};  // the end of the path it arrived at (short of the target when partial)
    bool partial = false;
    bool stoppedApplied = false;
    bool reportedNoPath = false;
    bool nearGoal = false;  // on the last stretch, steering without avoidance
    glm::vec3 lastWritten{0.0f};
    dtCrowdAgentParams params{};
};

const bool RecastNavigation::sectionRegistered_ =
    (Engine::RegisterSceneSection("navmesh", &RecastNavigation::LoadSection), true);

RecastNavigation::RecastNavigation(Engine& engine) : engine_(engine) {
    // A scene without a "navmesh" section has no mesh: the last level's must not linger.
    sceneListenerId_ = engine_.AddSceneLoadedListener([this](const std::string&) {
        if (!builtForThisScene_) ClearNavMesh();
        builtForThisScene_ = false;
    });
}

RecastNavigation::~RecastNavigation() {
    engine_.RemoveSceneLoadedListener(sceneListenerId_);
}

// ---------------------------------------------------------------- scene section

bool RecastNavigation::ParseSettings(const Json& section, LoadContext& ctx, NavMeshSettings& out) {
    if (!section.is_object()) {
        ctx.Fail("expected an object of nav mesh settings, got " + JsonTypeName(section));
        return false;
    }
    struct Rule {
        const char* name;
        float NavMeshSettings::*member;
        bool (*ok)(float);
        const char* must;
    };
    // Outside these the grid sizes Recast works with overflow, or one build runs for minutes.
    static const Rule rules[] = {
        {"agentRadius", &NavMeshSettings::agentRadius, [](float v) { return v >= 0.0f && v <= 50.0f; },
         "must be from 0 to 50"},
        {"agentHeight", &NavMeshSettings::agentHeight, [](float v) { return v > 0.0f && v <= 100.0f; },
         "must be above 0 and at most 100"},
        {"maxClimb", &NavMeshSettings::maxClimb, [](float v) { return v >= 0.0f && v <= 100.0f; },
         "must be from 0 to 100"},
        {"maxSlope", &NavMeshSettings::maxSlope, [](float v) { return v > 0.0f && v < 90.0f; },
         "must be above 0 and below 90 degrees"},
        {"cellSize", &NavMeshSettings::cellSize, [](float v) { return v >= 0.01f && v <= 10.0f; },
         "must be from 0.01 to 10"},
        {"cellHeight", &NavMeshSettings::cellHeight, [](float v) { return v >= 0.01f && v <= 10.0f; },
         "must be from 0.01 to 10"},
    };
    NavMeshSettings parsed;
    for (auto it = section.begin(); it != section.end(); ++it) {
        PlaceGuard g(ctx, it.key());
        const Rule* rule = nullptr;
        for (const Rule& r : rules)
            if (it.key() == r.name) rule = &r;
        if (!rule) {
            ctx.Fail("unknown nav mesh setting '" + it.key() + "'");
            return false;
        }
        float value = 0.0f;
        if (auto e = reflect_detail::ExpectFloat(it.value(), value); !e.empty()) {
            ctx.Fail(e);
            return false;
        }
        if (!rule->ok(value)) {
            ctx.Fail(std::string(rule->name) + " " + rule->must + ", got " + it.value().dump());
            return false;
        }
        parsed.*(rule->member) = value;
    }
    // Every tile carries a border as wide as the agent, in cells: a wide agent on a fine
    // grid multiplies the work of every tile.
    const double radiusCells = std::ceil(static_cast<double>(parsed.agentRadius) / parsed.cellSize);
    if (radiusCells > kMaxRadiusCells) {
        PlaceGuard g(ctx, section.contains("agentRadius") ? "agentRadius" : "cellSize");
        ctx.Fail("agentRadius " + Short(parsed.agentRadius) + " is " + Short(radiusCells) +
                 " cells at a cellSize of " + Short(parsed.cellSize) + "; at most " +
                 std::to_string(kMaxRadiusCells));
        return false;
    }
    out = parsed;
    return true;
}

void RecastNavigation::LoadSection(Engine& engine, const Json& section, LoadContext& ctx) {
    NavMeshSettings settings;
    if (!ParseSettings(section, ctx, settings)) return;
    // The old level still stands while the file loads; build once the new one is live.
    // A scene's baked meshes sit beside it: GamePlay.json, GamePlay.navmesh.
    std::string baked;
    if (!ctx.file.empty()) baked = std::filesystem::path(ctx.file).replace_extension(".navmesh").string();
    Engine* owner = &engine;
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

void RecastNavigation::BuildForScene(const NavMeshSettings& settings, const std::string& bakedFile) {
    builtForThisScene_ = true;
    ClearNavMesh();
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

namespace {
// What a baked mesh must have been built from: the triangles, their areas, the settings
// and the build's own constants. Bump kBuildRecipe whenever the build itself changes.
constexpr uint64_t kBuildRecipe = 1;
uint64_t KeyOf(const LevelGeometry& geo, const NavMeshSettings& s) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    };
    const uint64_t recipe[] = {kBuildRecipe, kTileSize, kMaxVertsPerPoly, geo.verts.size(), geo.tris.size()};
    mix(recipe, sizeof recipe);
    const float settings[] = {s.agentRadius, s.agentHeight, s.maxClimb, s.maxSlope, s.cellSize, s.cellHeight};
    mix(settings, sizeof settings);
    mix(geo.verts.data(), geo.verts.size() * sizeof(float));
    mix(geo.tris.data(), geo.tris.size() * sizeof(int));
    mix(geo.areas.data(), geo.areas.size());
    return h;
}
}  // namespace

bool RecastNavigation::GatherGeometry(const NavMeshSettings& s, LevelGeometry& geo) {
    // Hierarchy order keeps the triangle order, and with it the mesh, the same every time.
    const float walkableCos = std::cos(s.maxSlope * MathUtil::Deg2Rad);
    for (NavGeometry* g : engine_.FindObjectsOfType<NavGeometry>()) {
        const size_t first = geo.tris.size();
        std::string error;
        if (!g->AppendTriangles(geo.verts, geo.tris, error)) {
            Log::Error("navigation: NavGeometry on '" + g->gameObject()->Path() + "' left out: " + error);
            continue;
        }
        size_t keep = first;
        for (size_t t = first; t + 2 < geo.tris.size(); t += 3) {
            const glm::vec3 a = Vec(&geo.verts[geo.tris[t] * 3]);
            const glm::vec3 b = Vec(&geo.verts[geo.tris[t + 1] * 3]);
            const glm::vec3 c = Vec(&geo.verts[geo.tris[t + 2] * 3]);
            const glm::vec3 n = glm::cross(b - a, c - a);
            const float len = glm::length(n);
            if (!(len > 1e-9f)) continue;  // a flat box side or a collapsed triangle adds nothing
            for (int k = 0; k < 3; ++k) geo.tris[keep + k] = geo.tris[t + k];
            keep += 3;
            geo.areas.push_back(g->walkable && n.y / len > walkableCos ? RC_WALKABLE_AREA : RC_NULL_AREA);
            geo.triBounds.insert(geo.triBounds.end(), {std::min({a.x, b.x, c.x}), std::min({a.z, b.z, c.z}),
                                                       std::max({a.x, b.x, c.x}), std::max({a.z, b.z, c.z})});
        }
        geo.tris.resize(keep);
    }
    if (geo.tris.empty()) {
        Log::Error("navigation: the scene has no NavGeometry to build a nav mesh from");
        return false;
    }
    key_ = KeyOf(geo, s);
    return true;
}

bool RecastNavigation::BuildFromGeometry(const NavMeshSettings& s, const LevelGeometry& geo) {
    float bmin[3], bmax[3];
    rcCalcBounds(geo.verts.data(), static_cast<int>(geo.verts.size() / 3), bmin, bmax);
    if ((bmax[1] - bmin[1]) / s.cellHeight > static_cast<float>(RC_SPAN_MAX_HEIGHT)) {
        Log::Error("navigation: the level is too tall for a cell height of " + std::to_string(s.cellHeight));
        return false;
    }

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.maxSlope;
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.maxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = kMaxVertsPerPoly;
    cfg.tileSize = kTileSize;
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
    const double sampled =
        std::ceil(cellsX / kTileSize) * std::ceil(cellsZ / kTileSize) * tileSide * tileSide;
    if (!(cellsX <= kMaxGridSide && cellsZ <= kMaxGridSide && sampled <= kMaxSampledCells)) {
        Log::Error("navigation: the level is " + Short(cellsX) + " x " + Short(cellsZ) +
                   " cells at a cell size of " + Short(s.cellSize) + ", " + Short(sampled) +
                   " to sample with the agent's border; at most " + std::to_string(kMaxGridSide) +
                   " a side and " + std::to_string(kMaxSampledCells) + " to sample");
        return false;
    }
    int gridW = 0, gridH = 0;
    rcCalcGridSize(bmin, bmax, cfg.cs, &gridW, &gridH);
    const long long tilesX = std::max(1, (gridW + kTileSize - 1) / kTileSize);
    const long long tilesY = std::max(1, (gridH + kTileSize - 1) / kTileSize);
    if (tilesX * tilesY > (1LL << kMaxTileBits)) {
        Log::Error("navigation: the level is too large for a cell size of " + std::to_string(s.cellSize) +
                   " (" + std::to_string(tilesX * tilesY) + " tiles)");
        return false;
    }
    const int tileBits = Log2(NextPow2(static_cast<unsigned int>(tilesX * tilesY)));
    const int polyBits = kRefBits - tileBits;

    auto d = std::make_unique<Detour>();
    dtNavMeshParams params{};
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
    return Adopt(std::move(d));
}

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

bool RecastNavigation::Adopt(std::unique_ptr<Detour> d) {
    const NavMeshSettings& s = settings_;
    d->query.reset(dtAllocNavMeshQuery());
    if (!d->query || dtStatusFailed(d->query->init(d->nav.get(), kMaxQueryNodes))) {
        Log::Error("navigation: the nav mesh query could not be set up");
        return false;
    }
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
        if (tile && tile->header) count += tile->header->polyCount;
    }
    return count;
}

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

// ---------------------------------------------------------------- agents

RecastNavigation::Slot* RecastNavigation::Find(const NavMeshAgent& agent) {
    for (auto& slot : slots_)
        if (slot->key == &agent && slot->agent) return slot.get();
    return nullptr;
}

void RecastNavigation::AddAgent(NavMeshAgent& agent) {
    PruneDead();
    if (Find(agent)) return;
    auto slot = std::make_unique<Slot>();
    slot->agent = &agent;
    slot->key = &agent;
    slots_.push_back(std::move(slot));
    if (detour_) Place(*slots_.back(), agent.transform()->position());
}

void RecastNavigation::RemoveAgent(NavMeshAgent& agent) {
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i]->key != &agent) continue;
        if (detour_ && slots_[i]->crowdIndex >= 0) detour_->crowd->removeAgent(slots_[i]->crowdIndex);
        slots_.erase(slots_.begin() + static_cast<long>(i));
        return;
    }
}

void RecastNavigation::Place(Slot& slot, const glm::vec3& position) {
    NavMeshAgent* agent = slot.agent.Get();
    if (!agent || !detour_) return;
    if (slot.crowdIndex >= 0) {
        detour_->crowd->removeAgent(slot.crowdIndex);
        slot.crowdIndex = -1;
    }
    NavMeshAgent::State& state = agent->ServiceState();
    glm::vec3 onMesh;
    dtPolyRef ref = 0;
    if (!SnapToMesh(*detour_->query, detour_->filter, position, onMesh, ref)) {
        state.onMesh = false;
        return;
    }
    slot.nearGoal = false;
    const dtCrowdAgentParams params = ParamsOf(*agent, true);
    const int index = detour_->crowd->addAgent(&onMesh.x, &params);
    if (index < 0) {
        if (!reportedCrowdFull_) {
            reportedCrowdFull_ = true;
            Log::Error("navigation: the crowd is full (" + std::to_string(kMaxAgents) + " agents); '" +
                       agent->gameObject()->Path() + "' stays off the mesh");
        }
        state.onMesh = false;
        return;
    }
    slot.crowdIndex = index;
    slot.params = params;
    slot.holding = false;
    slot.stoppedApplied = agent->isStopped;
    state.onMesh = true;
    state.velocity = glm::vec3(0.0f);
    // The transform is left alone until the crowd first moves the agent: agents of a
    // scene being switched in are put on the old level's mesh for a moment, and must
    // not be dragged onto it before their own mesh is built.
    slot.lastWritten = agent->transform()->position();
    if (slot.hasTarget && !agent->isStopped) RequestTarget(slot);
}

void RecastNavigation::RequestTarget(Slot& slot) {
    slot.holding = false;
    slot.partial = false;
    if (slot.nearGoal) {
        slot.nearGoal = false;
        SyncParams(slot);
    }
    if (slot.crowdIndex >= 0)
        detour_->crowd->requestMoveTarget(slot.crowdIndex, slot.targetRef, &slot.target.x);
}

// resetMoveTarget alone lets an agent coast on; asking for no velocity brakes it.
void RecastNavigation::HoldStill(Slot& slot) {
    if (slot.crowdIndex < 0) return;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    detour_->crowd->requestMoveVelocity(slot.crowdIndex, zero);
}

void RecastNavigation::SyncParams(Slot& slot) {
    NavMeshAgent* agent = slot.agent.Get();
    if (!agent || slot.crowdIndex < 0) return;
    const dtCrowdAgentParams p = ParamsOf(*agent, !slot.nearGoal);
    const dtCrowdAgentParams& o = slot.params;
    if (p.radius == o.radius && p.height == o.height && p.maxAcceleration == o.maxAcceleration &&
        p.maxSpeed == o.maxSpeed && p.updateFlags == o.updateFlags)
        return;
    detour_->crowd->updateAgentParameters(slot.crowdIndex, &p);
    slot.params = p;
}

bool RecastNavigation::SetDestination(NavMeshAgent& agent, const glm::vec3& target) {
    Slot* slot = Find(agent);
    if (!slot || !detour_ || slot->crowdIndex < 0) return false;
    glm::vec3 onMesh;
    dtPolyRef ref = 0;
    if (!SnapToMesh(*detour_->query, detour_->filter, target, onMesh, ref)) return false;
    // Movers ask every frame; only a target that really moved costs a new path.
    if (slot->hasTarget && glm::distance(target, slot->requested) <= kRepathDistance) return true;
    slot->hasTarget = true;
    slot->requested = target;
    slot->target = onMesh;
    slot->targetRef = ref;
    if (!agent.isStopped) RequestTarget(*slot);
    NavMeshAgent::State& state = agent.ServiceState();
    state.hasPath = true;
    state.partial = false;
    state.destination = onMesh;
    state.remainingDistance = glm::distance(agent.transform()->position(), onMesh);
    return true;
}

void RecastNavigation::ResetPath(NavMeshAgent& agent) {
    Slot* slot = Find(agent);
    if (!slot) return;
    slot->hasTarget = false;
    slot->holding = false;
    slot->partial = false;
    HoldStill(*slot);
    NavMeshAgent::State& state = agent.ServiceState();
    state.hasPath = false;
    state.partial = false;
    state.remainingDistance = 0.0f;
}

bool RecastNavigation::Warp(NavMeshAgent& agent, const glm::vec3& position) {
    Slot* slot = Find(agent);
    if (!slot || !detour_) return false;
    glm::vec3 onMesh;
    dtPolyRef ref = 0;
    if (!SnapToMesh(*detour_->query, detour_->filter, position, onMesh, ref)) return false;
    ResetPath(agent);
    Place(*slot, onMesh);
    if (slot->crowdIndex < 0) return false;
    agent.transform()->SetPosition(onMesh);
    slot->lastWritten = agent.transform()->position();
    return true;
}

float RecastNavigation::RemainingAlongPath(int crowdIndex) {
    dtCrowdAgent* ag = detour_->crowd->getEditableAgent(crowdIndex);
    float verts[kMaxCorners * 3];
    unsigned char flags[kMaxCorners];
    dtPolyRef polys[kMaxCorners];
    const int n =
        ag->corridor.findCorners(verts, flags, polys, kMaxCorners, detour_->query.get(), &detour_->filter);
    glm::vec3 at = Vec(ag->npos);
    float total = 0.0f;
    for (int i = 0; i < n; ++i) {
        const glm::vec3 corner = Vec(&verts[i * 3]);
        total += glm::distance(at, corner);
        at = corner;
    }
    if (n == 0 || !(flags[n - 1] & DT_STRAIGHTPATH_END))
        total += glm::distance(at, Vec(ag->corridor.getTarget()));
    return total;
}

void RecastNavigation::PruneDead() {
    slots_.erase(std::remove_if(slots_.begin(), slots_.end(),
                                [this](const std::unique_ptr<Slot>& s) {
                                    if (s->agent) return false;
                                    if (detour_ && s->crowdIndex >= 0)
                                        detour_->crowd->removeAgent(s->crowdIndex);
                                    return true;
                                }),
                 slots_.end());
}

void RecastNavigation::Update(float dt) {
    // Agents always leave through RemoveAgent; this only guards against one that did not.
    PruneDead();
    if (!detour_ || dt <= 0.0f) return;
    for (auto& owned : slots_) {
        Slot& slot = *owned;
        NavMeshAgent* agent = slot.agent.Get();
        const glm::vec3 position = agent->transform()->position();
        // Off the mesh it tries again each frame; moved by hand it is a teleport that keeps its path.
        if (slot.crowdIndex < 0 || glm::distance(position, slot.lastWritten) > kMovedEpsilon)
            Place(slot, position);
        if (slot.crowdIndex < 0) continue;
        SyncParams(slot);
        if (agent->isStopped != slot.stoppedApplied) {
            slot.stoppedApplied = agent->isStopped;
            if (agent->isStopped) {
                HoldStill(slot);
            } else if (slot.hasTarget && !slot.holding) {
                RequestTarget(slot);
            }
        }
    }
    const int steps = std::max(1, static_cast<int>(std::ceil(dt / kMaxCrowdStep)));
    const float step = dt / static_cast<float>(steps);
    for (int i = 0; i < steps; ++i) detour_->crowd->update(step, nullptr);
    for (auto& owned : slots_)
        if (owned->crowdIndex >= 0) AfterMove(*owned, dt);
}

void RecastNavigation::AfterMove(Slot& slot, float dt) {
    NavMeshAgent* agent = slot.agent.Get();
    const dtCrowdAgent* ag = detour_->crowd->getAgent(slot.crowdIndex);
    const glm::vec3 position = Vec(ag->npos);
    const glm::vec3 velocity = Vec(ag->vel);
    Transform* t = agent->transform();
    t->SetPosition(position);
    slot.lastWritten = t->position();
    const glm::vec3 flat(velocity.x, 0.0f, velocity.z);
    if (agent->updateRotation && glm::length(flat) > 0.05f) {
        t->SetRotation(
            MathUtil::RotateTowards(t->rotation(), MathUtil::LookRotation(flat), agent->angularSpeed * dt));
    }

    NavMeshAgent::State& state = agent->ServiceState();
    state.onMesh = true;
    state.velocity = velocity;
    if (!slot.hasTarget) {
        state.hasPath = false;
        state.partial = false;
        state.remainingDistance = 0.0f;
        return;
    }
    state.hasPath = true;
    state.destination = slot.target;
    const float stopAt = std::max(agent->stoppingDistance, kArrivalDistance);
    if (slot.holding) {
        // The crowd forgets the path of a braking agent; the straight distance to
        // where it stopped is no longer than the path and enough to hold on to.
        const float away = glm::distance(position, slot.holdPoint);
        state.remainingDistance = away;
        state.partial = slot.partial;
        if (away > stopAt + kResumeSlack && !agent->isStopped) RequestTarget(slot);
        return;
    }
    switch (ag->targetState) {
        case DT_CROWDAGENT_TARGET_VALID: {
            const bool partial = ag->partial;
            const float remaining = RemainingAlongPath(slot.crowdIndex);
            state.remainingDistance = remaining;
            state.partial = partial;
            // Avoidance steers clear of the mesh boundary too, and would keep the agent
            // from a goal at an edge; on the last stretch the crowd's own braking is enough.
            const bool nearGoal = remaining <= stopAt + 2.0f * ag->params.radius;
            if (nearGoal != slot.nearGoal) {
                slot.nearGoal = nearGoal;
                SyncParams(slot);
            }
            // Near a mesh edge the crowd keeps the agent's circle off the boundary and
            // it stalls a little short of a goal there; as near as it gets is there too.
            const bool stalled = remaining <= std::max(stopAt, 2.0f * ag->params.radius) &&
                                 glm::length(Vec(ag->nvel)) < kStallSpeedShare * ag->params.maxSpeed;
            if (remaining <= stopAt || stalled) {
                // Inside the stopping distance: brake here, as the crowd has no such notion.
                slot.holdPoint = Vec(ag->corridor.getTarget());
                slot.partial = partial;
                HoldStill(slot);
                slot.holding = true;
            }
            break;
        }
        case DT_CROWDAGENT_TARGET_FAILED:
            if (!slot.reportedNoPath)
                Log::Error("navigation: the crowd found no path for '" + agent->gameObject()->Path() + "'");
            slot.reportedNoPath = true;
            slot.hasTarget = false;
            state.hasPath = false;
            state.remainingDistance = 0.0f;
            break;
        default:
            // Still planning (or held by isStopped): the straight distance is the best guess.
            state.remainingDistance = glm::distance(position, slot.target);
            break;
    }
}
