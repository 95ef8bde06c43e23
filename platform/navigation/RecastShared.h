// What the nav mesh build, the queries and the crowd share: the Recast/Detour limits the
// game builds with, owners for the libraries' objects, and the small conversions between them.
#pragma once
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cstdio>
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "core/Log.h"
#include "core/NavMeshAgent.h"
#include "core/Ref.h"
#include "platform/navigation/NavLevelGeometry.h"
#include "platform/navigation/RecastNavigation.h"

namespace recast_shared {

inline constexpr int kTileSize = nav_level::kTileSize;
inline constexpr int kMaxVertsPerPoly = nav_level::kMaxVertsPerPoly;
// A 32-bit polygon reference holds the tile, the polygon and at least ten bits
// of salt; of the 22 bits for tile and polygon the tiles get at most 14.
inline constexpr int kRefBits = 22;
inline constexpr int kMaxTileBits = 14;
// Caps on the grid a level is sampled on: an agent's border, a side, and the cells of all
// tiles with their borders (a build of that many takes a few seconds).
inline constexpr int kMaxRadiusCells = nav_level::kMaxRadiusCells;
inline constexpr long long kMaxGridSide = 16384;
inline constexpr long long kMaxSampledCells = 1LL << 23;
inline constexpr int kMaxAgents = 128;

// A setting or a count as a person would write it: 0.1, 20000, 1e+30.
inline std::string Short(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}
inline constexpr int kMaxQueryNodes = 2048;
inline constexpr int kMaxPathPolys = 256;
inline constexpr int kMaxCorners = 16;
// Long frames are cut into crowd steps no longer than this, so that a stall
// does not throw agents through corners.
inline constexpr float kMaxCrowdStep = 0.05f;
// With no stopping distance the crowd only creeps up on its goal; this close is there.
inline constexpr float kArrivalDistance = 0.05f;
// Near its goal, an agent whose steering asks for less than this share of its
// speed has come as close as the crowd will take it.
inline constexpr float kStallSpeedShare = 0.05f;
// A halted agent pushed this much past its stopping distance walks back.
inline constexpr float kResumeSlack = 0.5f;
// A transform that moved more than this since the crowd wrote it was moved by hand.
inline constexpr float kMovedEpsilon = 1e-3f;
inline constexpr unsigned short kWalkFlag = 1;
// Destinations and agents off the mesh move to the nearest mesh point in this box (half sizes).
inline const float kSnapHalfExtents[3] = {2.0f, 4.0f, 2.0f};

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

inline glm::vec3 Vec(const float* p) {
    return {p[0], p[1], p[2]};
}

inline unsigned int NextPow2(unsigned int v) {
    unsigned int p = 1;
    while (p < v) p <<= 1;
    return p;
}
inline int Log2(unsigned int v) {
    int bits = 0;
    while ((1u << bits) < v) ++bits;
    return bits;
}

inline bool SnapToMesh(const dtNavMeshQuery& query, const dtQueryFilter& filter, const glm::vec3& point,
                       glm::vec3& onMesh, dtPolyRef& ref) {
    float nearest[3];
    ref = 0;
    const dtStatus status = query.findNearestPoly(&point.x, kSnapHalfExtents, &filter, &ref, nearest);
    if (dtStatusFailed(status) || ref == 0) return false;
    onMesh = Vec(nearest);
    return true;
}

inline dtCrowdAgentParams ParamsOf(const NavMeshAgent& agent, bool avoid) {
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

}  // namespace recast_shared

struct RecastNavigation::Detour {
    recast_shared::NavMeshPtr nav;
    recast_shared::QueryPtr query;
    recast_shared::CrowdPtr crowd;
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
