// WebNavigation: the baked mesh handed to the browser's Detour module (WebNavigation.js), the
// queries on it, and the agents with the stopping distance the crowd itself does not know,
// kept to the desktop's RecastNavigation step for step. Two readings differ, because the
// module's bindings do not reach the corridor: whether a goal is out of reach is found by a
// path query when the goal is set, and the path left is measured along the crowd's own
// steering corners (four at most), then straight on to the goal.
#include "platform/navigation/WebNavigation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/GameObject.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/NavMeshAgent.h"
#include "core/Ref.h"
#include "core/Transform.h"
#include "platform/navigation/NavLevelGeometry.h"
#include "platform/navigation/NavMeshBake.h"
#include "platform/navigation/RecastShared.h"

using namespace recast_shared;

extern "C" {
int game_nav_available();
void game_nav_clear();
// Returns 0 on success, 1 when the module is missing, 2 when the setup fails, and 3 plus the
// tile's index when a tile is refused. The blob holds the tiles back to back and sizes gives each
// one's length in bytes.
int game_nav_load(const float* orig, float tileWidth, float tileHeight, int maxTiles, int maxPolys,
                  const unsigned char* blob, const uint32_t* sizes, int tileCount, int maxNodes,
                  int maxAgents, float maxRadius);
int game_nav_nearest(const float* point, const float* half, float* out);
int game_nav_path(const float* from, const float* to, const float* half, int maxPolys, float* out,
                  int maxCorners, int* partial);
// The params here and in game_nav_agent_params are the seven floats in Pack's order. A negative
// result means the agent did not get into the crowd.
int game_nav_agent_add(const float* position, const float* params, int flags);
void game_nav_agent_remove(int index);
void game_nav_agent_params(int index, const float* params, int flags);
int game_nav_agent_target(int index, const float* target, const float* half, int maxPolys);
void game_nav_agent_velocity(int index, const float* velocity);
void game_nav_update(float dt);
void game_nav_agent_read(int index, float* out);
}

namespace {
// What game_nav_agent_read writes, float by float.
struct AgentReading {
    // The order of these fields is the contract with the module, which fills them as one flat
    // array: four vectors make twelve floats, the four single values the rest.
    glm::vec3 position, velocity, desiredVelocity, corridorEnd;
    float remaining, targetState, radius, maxSpeed;
};
// Catches padding or a vector type of another size, which would shift every later field; it can't
// catch a changed order.
static_assert(sizeof(AgentReading) == 16 * sizeof(float));
// The state comes through the float array, so it is compared as a float; small whole numbers are
// exact there. A value that is neither of these two counts as still planning.
constexpr float kTargetValid = 1.0f;
constexpr float kTargetFailed = 2.0f;

struct Packed {
    float values[7];
    int flags;
};
// Leaves out the avoidance type, the filter type and the user data, which ParamsOf sets to zero or
// null for every agent.
Packed Pack(const dtCrowdAgentParams& p) {
    return {{p.radius, p.height, p.maxAcceleration, p.maxSpeed, p.collisionQueryRange,
             p.pathOptimizationRange, p.separationWeight},
            p.updateFlags};
}
}  // namespace

struct WebNavigation::Slot {
    Ref<NavMeshAgent> agent;
    // The agent's address, used for comparing and not for access: RemoveAgent can still find the
    // slot by it when the reference above no longer yields an agent.
    const NavMeshAgent* key = nullptr;
    // -1 while the agent is not in the crowd. An index belongs to the loaded mesh's crowd, so it
    // is void once that mesh is cleared.
    int crowdIndex = -1;
    bool hasTarget = false;
    glm::vec3 requested{0.0f};  // as asked for, to tell a moved chase target from a still one
    glm::vec3 target{0.0f};     // on the mesh
    bool holding = false;       // arrived: braking or standing inside the stopping distance
    glm::vec3 holdPoint{0.0f};  // the end of the path it arrived at (short of the target when partial)
    bool partial = false;       // the target cannot be reached; the agent goes as near as it can
    // The value of partial at the moment of arrival, reported for as long as the agent holds.
    bool holdPartial = false;
    // The isStopped value last acted on; Update compares the two to react to a change once and not
    // on every frame.
    bool stoppedApplied = false;
    bool reportedNoPath = false;
    bool nearGoal = false;  // on the last stretch, steering without avoidance
    glm::vec3 lastWritten{0.0f};
    // What the crowd was last given, so that SyncParams can tell whether anything changed.
    dtCrowdAgentParams params{};
};

// Registers the section during static initialization; the comma expression only gives the constant
// a value to hold.
const bool WebNavigation::sectionRegistered_ =
    (Engine::RegisterSceneSection("navmesh", &WebNavigation::LoadSection), true);

WebNavigation::WebNavigation(Engine& engine) : engine_(engine) {
    if (!game_nav_available())
        Log::Error("navigation: Detour's module did not load in this page; AI movers stay where they are");
    // A scene without a "navmesh" section has no mesh: the last level's must not linger.
    sceneListenerId_ = engine_.AddSceneLoadedListener([this](const std::string&) {
        // LoadForScene sets the flag, so it has to run before this listener for its mesh to
        // survive. The flag is then lowered for the next scene.
        if (!loadedForThisScene_) ClearNavMesh();
        loadedForThisScene_ = false;
    });
}

WebNavigation::~WebNavigation() {
    // The listener captured this object, so it must be gone before the object is.
    engine_.RemoveSceneLoadedListener(sceneListenerId_);
    game_nav_clear();
}

// ---------------------------------------------------------------- mesh

void WebNavigation::LoadSection(Engine& engine, const Json& section, LoadContext& ctx) {
    NavMeshSettings settings;
    if (!nav_level::ParseSettings(section, ctx, settings)) return;
    std::string baked;
    // The bake file sits beside the scene under the same name: levels/one.json gives
    // levels/one.navmesh. The name stays empty for a scene that did not come from a file.
    if (!ctx.file.empty()) baked = std::filesystem::path(ctx.file).replace_extension(".navmesh").string();
    Engine* owner = &engine;
    // The mesh depends on the live scene's geometry, so the work waits until then. Settings and
    // file name are captured by value because the locals here are gone when it runs.
    ctx.whenLive.push_back([owner, settings, baked] {
        INavigation* nav = owner->GetService<INavigation>();
        if (!nav) {
            Log::Error("navigation: the scene asks for a nav mesh but no navigation service is set up");
            return;
        }
        if (auto* web = dynamic_cast<WebNavigation*>(nav)) {
            web->LoadForScene(settings, baked);
        } else {
            nav->BuildNavMesh(settings);
        }
    });
}

void WebNavigation::LoadForScene(const NavMeshSettings& settings, const std::string& bakedFile) {
    // Raised before anything can fail: a level whose mesh could not be loaded has still been dealt
    // with.
    loadedForThisScene_ = true;
    ClearNavMesh();
    // Must be in place before LoadNavMesh, which takes the smallest crowd radius from these
    // settings.
    settings_ = settings;
    LevelGeometry geo;
    if (!nav_level::Gather(engine_, settings, geo)) return;
    const uint64_t key = nav_level::KeyOf(geo, settings);
    NavMeshBake::Entries baked;
    std::string error;
    // With an empty file name ReadFile is not called and error stays empty, which is how the
    // message below picks its wording.
    if (bakedFile.empty() || !NavMeshBake::ReadFile(bakedFile, baked, error)) {
        Log::Error("navigation: " + (error.empty() ? "the scene has no file" : error) +
                   "; the browser cannot build a nav mesh itself, so this level has none");
        return;
    }
    // The key is computed from the geometry and settings just gathered, so a mesh baked before the
    // level changed is not found and not used by mistake.
    const auto it = baked.find(key);
    if (it == baked.end()) {
        Log::Error(
            "navigation: " + bakedFile +
            " holds no mesh baked from this level's geometry (bake the scenes again); this level has none");
        return;
    }
    if (!LoadNavMesh(it->second, error)) Log::Error("navigation: " + bakedFile + ": " + error);
}

bool WebNavigation::BuildNavMesh(const NavMeshSettings& settings) {
    // The current mesh goes even though no new one can follow, so a failed build leaves the same
    // state as on the desktop: no mesh.
    ClearNavMesh();
    settings_ = settings;
    Log::Error("navigation: the browser build loads baked nav meshes only and cannot build one");
    return false;
}

bool WebNavigation::LoadNavMesh(std::string_view bytes, std::string& error) {
    // Cleared first, so that every failure below leaves no mesh and loaded_ false.
    ClearNavMesh();
    NavMeshBake::Parsed parsed;
    if (!NavMeshBake::Parse(bytes, parsed, error)) return false;
    // The tiles are joined into one array for the call: tiles of 100 and 60 bytes give a blob of
    // 160 bytes and the sizes 100 and 60.
    std::vector<unsigned char> blob;
    std::vector<uint32_t> sizes;
    for (std::string_view tile : parsed.tiles) {
        blob.insert(blob.end(), tile.begin(), tile.end());
        sizes.push_back(static_cast<uint32_t>(tile.size()));
    }
    // The crowd is set up for a largest agent radius, so the agents already waiting are counted
    // too: settings of 0.4 with agents of 0.3 and 0.9 give 0.9.
    float maxRadius = std::max(settings_.agentRadius, 0.1f);
    for (auto& slot : slots_)
        if (auto* a = slot->agent.Get()) maxRadius = std::max(maxRadius, a->radius);
    const NavMeshBake::Parsed& p = parsed;
    const int result =
        game_nav_load(p.orig, p.tileWidth, p.tileHeight, p.maxTiles, p.maxPolys, blob.data(), sizes.data(),
                      static_cast<int>(sizes.size()), kMaxQueryNodes, kMaxAgents, maxRadius);
    if (result == 1) {
        error = "Detour's module is not loaded";
    } else if (result == 2) {
        error = "the mesh, its query or its crowd could not be set up";
    } else if (result >= 3) {
        // A result of 5 names tile 2, counted from zero in the order of parsed.tiles.
        error = "tile " + std::to_string(result - 3) + " of the baked nav mesh does not fit the mesh";
    }
    if (result != 0) return false;
    // Must come before the loop, because Place does nothing while no mesh is loaded. The loop puts
    // in the agents that were added earlier or lost their place when the old mesh was cleared.
    loaded_ = true;
    for (auto& slot : slots_)
        if (auto* a = slot->agent.Get()) Place(*slot, a->transform()->position());
    return true;
}

void WebNavigation::ClearNavMesh() {
    // The slots themselves stay, so the next mesh can take the agents in again. Targets are
    // dropped because they are points on the mesh that is going away.
    for (auto& slot : slots_) {
        slot->crowdIndex = -1;
        slot->hasTarget = false;
        slot->holding = false;
        slot->partial = false;
        if (auto* a = slot->agent.Get()) a->ServiceState() = NavMeshAgent::State{};
    }
    game_nav_clear();
    loaded_ = false;
}

// ---------------------------------------------------------------- queries

bool WebNavigation::SamplePosition(const glm::vec3& point, glm::vec3& onMesh) const {
    // The module reads and writes three floats from the address of x, relying on a vec3 being
    // three floats in a row. Without a mesh onMesh is left untouched.
    return loaded_ && game_nav_nearest(&point.x, kSnapHalfExtents, &onMesh.x) != 0;
}

bool WebNavigation::CalculatePath(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& corners,
                                  bool* partial) const {
    corners.clear();
    if (partial) *partial = false;
    if (!loaded_) return false;
    // One limit serves both the polygons searched and the corners returned: 256 corners of three
    // floats, 768 in all.
    std::vector<float> points(static_cast<size_t>(kMaxPathPolys) * 3);
    int cut = 0;
    const int n =
        game_nav_path(&from.x, &to.x, kSnapHalfExtents, kMaxPathPolys, points.data(), kMaxPathPolys, &cut);
    for (int i = 0; i < n; ++i) corners.push_back(Vec(&points[static_cast<size_t>(i) * 3]));
    if (partial) *partial = cut != 0;
    // A path that stops short of the goal still counts as success; only the partial flag tells the
    // two apart.
    return !corners.empty();
}

// ---------------------------------------------------------------- agents

WebNavigation::Slot* WebNavigation::Find(const NavMeshAgent& agent) {
    for (auto& slot : slots_)
        if (slot->key == &agent && slot->agent) return slot.get();
    return nullptr;
}

void WebNavigation::AddAgent(NavMeshAgent& agent) {
    // Pruning first gives a dead agent's place in the crowd back before the new one asks for it,
    // and keeps a stale slot from sharing a reused address.
    PruneDead();
    if (Find(agent)) return;
    auto slot = std::make_unique<Slot>();
    slot->agent = &agent;
    slot->key = &agent;
    slots_.push_back(std::move(slot));
    if (loaded_) Place(*slots_.back(), agent.transform()->position());
}

void WebNavigation::RemoveAgent(NavMeshAgent& agent) {
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i]->key != &agent) continue;
        // The index means something only while its crowd exists; without a mesh, erasing the slot
        // is enough.
        if (loaded_ && slots_[i]->crowdIndex >= 0) game_nav_agent_remove(slots_[i]->crowdIndex);
        slots_.erase(slots_.begin() + static_cast<long>(i));
        return;
    }
}

// Puts the agent into the crowd afresh at the mesh point nearest to position. The target in the
// slot is kept and asked for again, and on failure crowdIndex stays -1, which makes Update try
// again.
void WebNavigation::Place(Slot& slot, const glm::vec3& position) {
    NavMeshAgent* agent = slot.agent.Get();
    if (!agent || !loaded_) return;
    if (slot.crowdIndex >= 0) {
        game_nav_agent_remove(slot.crowdIndex);
        slot.crowdIndex = -1;
    }
    NavMeshAgent::State& state = agent->ServiceState();
    glm::vec3 onMesh;
    if (!game_nav_nearest(&position.x, kSnapHalfExtents, &onMesh.x)) {
        state.onMesh = false;
        return;
    }
    // Matches the parameters below, which have avoidance on; SyncParams would otherwise derive
    // different flags from a leftover last stretch.
    slot.nearGoal = false;
    const dtCrowdAgentParams params = ParamsOf(*agent, true);
    const Packed packed = Pack(params);
    const int index = game_nav_agent_add(&onMesh.x, packed.values, packed.flags);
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
    // The new crowd entry has no target yet, so a stopped agent needs no braking here; recording
    // the flag keeps Update from seeing a change.
    slot.stoppedApplied = agent->isStopped;
    state.onMesh = true;
    state.velocity = glm::vec3(0.0f);
    // Left alone until the crowd first moves it, as on the desktop: a scene being switched in
    // puts its agents on the old level's mesh for a moment.
    slot.lastWritten = agent->transform()->position();
    if (slot.hasTarget && !agent->isStopped) RequestTarget(slot);
}

void WebNavigation::RequestTarget(Slot& slot) {
    slot.holding = false;
    // A new request ends the last stretch of the old one, so avoidance is switched back on before
    // the agent sets off.
    if (slot.nearGoal) {
        slot.nearGoal = false;
        SyncParams(slot);
    }
    if (slot.crowdIndex < 0) return;
    const int sent = game_nav_agent_target(slot.crowdIndex, &slot.target.x, kSnapHalfExtents, kMaxPathPolys);
    // The module answers 2 when the goal is out of reach; AfterMove passes this on to the agent's
    // state.
    slot.partial = sent == 2;
}

// Asking for no velocity brakes the agent; dropping its target alone would let it coast.
void WebNavigation::HoldStill(Slot& slot) {
    if (slot.crowdIndex < 0) return;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    game_nav_agent_velocity(slot.crowdIndex, zero);
}

void WebNavigation::SyncParams(Slot& slot) {
    NavMeshAgent* agent = slot.agent.Get();
    if (!agent || slot.crowdIndex < 0) return;
    // Five values are enough to compare, since ParamsOf derives the two ranges from the radius
    // (0.5 gives 6 and 15) and the rest is constant.
    const dtCrowdAgentParams p = ParamsOf(*agent, !slot.nearGoal);
    const dtCrowdAgentParams& o = slot.params;
    if (p.radius == o.radius && p.height == o.height && p.maxAcceleration == o.maxAcceleration &&
        p.maxSpeed == o.maxSpeed && p.updateFlags == o.updateFlags)
        return;
    const Packed packed = Pack(p);
    game_nav_agent_params(slot.crowdIndex, packed.values, packed.flags);
    slot.params = p;
}

bool WebNavigation::SetDestination(NavMeshAgent& agent, const glm::vec3& target) {
    Slot* slot = Find(agent);
    if (!slot || !loaded_ || slot->crowdIndex < 0) return false;
    glm::vec3 onMesh;
    // A target with no mesh nearby is refused before the slot is touched, so an earlier
    // destination stays in force.
    if (!game_nav_nearest(&target.x, kSnapHalfExtents, &onMesh.x)) return false;
    // Movers ask every frame; only a target that really moved costs a new path.
    if (slot->hasTarget && glm::distance(target, slot->requested) <= RecastNavigation::kRepathDistance)
        return true;
    slot->hasTarget = true;
    // Stored only when a target is accepted, so slow drift adds up: at 0.1 and 0.2 from here the
    // path is kept, at 0.3 it passes the 0.25 limit and is renewed.
    slot->requested = target;
    slot->target = onMesh;
    if (!agent.isStopped) RequestTarget(*slot);
    NavMeshAgent::State& state = agent.ServiceState();
    state.hasPath = true;
    // Provisional values until the next AfterMove: not partial, and the straight distance in place
    // of the path's length.
    state.partial = false;
    state.destination = onMesh;
    state.remainingDistance = glm::distance(agent.transform()->position(), onMesh);
    return true;
}

void WebNavigation::ResetPath(NavMeshAgent& agent) {
    Slot* slot = Find(agent);
    if (!slot) return;
    slot->hasTarget = false;
    slot->holding = false;
    slot->partial = false;
    // Forgetting the target in the slot does not reach the crowd, which would go on steering for
    // it.
    HoldStill(*slot);
    NavMeshAgent::State& state = agent.ServiceState();
    state.hasPath = false;
    state.partial = false;
    state.remainingDistance = 0.0f;
}

bool WebNavigation::Warp(NavMeshAgent& agent, const glm::vec3& position) {
    Slot* slot = Find(agent);
    if (!slot || !loaded_) return false;
    glm::vec3 onMesh;
    if (!game_nav_nearest(&position.x, kSnapHalfExtents, &onMesh.x)) return false;
    // Must come before Place, which would otherwise ask for the old target again from the new
    // position.
    ResetPath(agent);
    Place(*slot, onMesh);
    if (slot->crowdIndex < 0) return false;
    agent.transform()->SetPosition(onMesh);
    // Unlike Place, a warp moves the transform at once; recording that keeps the next Update from
    // taking it for a move by hand and placing the agent again.
    slot->lastWritten = agent.transform()->position();
    return true;
}

void WebNavigation::PruneDead() {
    slots_.erase(std::remove_if(slots_.begin(), slots_.end(),
                                [this](const std::unique_ptr<Slot>& s) {
                                    if (s->agent) return false;
                                    // A dead agent's entry would otherwise go on occupying one of
                                    // the crowd's limited places.
                                    if (loaded_ && s->crowdIndex >= 0) game_nav_agent_remove(s->crowdIndex);
                                    return true;
                                }),
                 slots_.end());
}

void WebNavigation::Update(float dt) {
    // The loops below use each slot's agent without a null check, so dead ones have to go first.
    PruneDead();
    if (!loaded_ || dt <= 0.0f) return;
    for (auto& owned : slots_) {
        Slot& slot = *owned;
        NavMeshAgent* agent = slot.agent.Get();
        const glm::vec3 position = agent->transform()->position();
        // Off the mesh it tries again each frame; moved by hand it is a teleport that keeps its path.
        if (slot.crowdIndex < 0 || glm::distance(position, slot.lastWritten) > kMovedEpsilon)
            Place(slot, position);
        if (slot.crowdIndex < 0) continue;
        // Picks up speed, radius and similar fields changed on the agent since the last frame,
        // before the crowd moves.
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
    // A frame of 0.12 seconds gives 2.4, rounded up to three steps of 0.04; one of 0.016 gives a
    // single step.
    const int steps = std::max(1, static_cast<int>(std::ceil(dt / kMaxCrowdStep)));
    const float step = dt / static_cast<float>(steps);
    for (int i = 0; i < steps; ++i) game_nav_update(step);
    // Runs once after all the steps and with the whole dt, so the turn covers the full frame.
    for (auto& owned : slots_)
        if (owned->crowdIndex >= 0) AfterMove(*owned, dt);
}

void WebNavigation::AfterMove(Slot& slot, float dt) {
    NavMeshAgent* agent = slot.agent.Get();
    AgentReading r{};
    // Fills the whole reading, not just the position: the address is that of its first float.
    game_nav_agent_read(slot.crowdIndex, &r.position.x);
    Transform* t = agent->transform();
    t->SetPosition(r.position);
    // Read back from the transform and not taken from r, so that rounding on the way through a
    // parent can't look like a move by hand.
    slot.lastWritten = t->position();
    // Height is left out so that slopes don't tip the agent, and below 0.05 the direction is too
    // unsteady to turn towards.
    const glm::vec3 flat(r.velocity.x, 0.0f, r.velocity.z);
    if (agent->updateRotation && glm::length(flat) > 0.05f) {
        t->SetRotation(
            MathUtil::RotateTowards(t->rotation(), MathUtil::LookRotation(flat), agent->angularSpeed * dt));
    }

    NavMeshAgent::State& state = agent->ServiceState();
    state.onMesh = true;
    state.velocity = r.velocity;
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
        // Measured to the end of the path it arrived at, so an agent with an unreachable goal is
        // not sent off again by the gap that remains. With a stopping distance of 1 it sets off
        // again beyond 1.5; the slack keeps it from switching back and forth at the edge.
        const float away = glm::distance(r.position, slot.holdPoint);
        state.remainingDistance = away;
        state.partial = slot.holdPartial;
        if (away > stopAt + kResumeSlack && !agent->isStopped) RequestTarget(slot);
        return;
    }
    if (r.targetState == kTargetValid) {
        state.remainingDistance = r.remaining;
        state.partial = slot.partial;
        // Avoidance steers clear of the mesh boundary too, and would keep the agent from a
        // goal at an edge; on the last stretch the crowd's own braking is enough.
        const bool nearGoal = r.remaining <= stopAt + 2.0f * r.radius;
        // With a stopping distance of 0 and a radius of 0.5 the last stretch begins at 1.05. The
        // crowd is told only when the agent enters or leaves it.
        if (nearGoal != slot.nearGoal) {
            slot.nearGoal = nearGoal;
            SyncParams(slot);
        }
        // As near as it will get counts as arrived: with a radius of 0.5 and a top speed of 4,
        // that is within 1 of the goal while steering asks for less than 0.2. The wanted velocity
        // is tested, not the actual one, which is also low when setting off.
        const bool stalled = r.remaining <= std::max(stopAt, 2.0f * r.radius) &&
                             glm::length(r.desiredVelocity) < kStallSpeedShare * r.maxSpeed;
        if (r.remaining <= stopAt || stalled) {
            // Inside the stopping distance: brake here, as the crowd has no such notion.
            slot.holdPoint = r.corridorEnd;
            slot.holdPartial = slot.partial;
            // The request for no velocity replaces the target in the crowd, so from the next frame
            // on the holding branch above has to do the reporting.
            HoldStill(slot);
            slot.holding = true;
        }
    } else if (r.targetState == kTargetFailed) {
        if (!slot.reportedNoPath)
            Log::Error("navigation: the crowd found no path for '" + agent->gameObject()->Path() + "'");
        // Stays set for the slot's lifetime, so an agent that keeps failing logs once.
        slot.reportedNoPath = true;
        // With the target dropped, asking for the same point again is not taken for an unchanged
        // target and starts a new request.
        slot.hasTarget = false;
        state.hasPath = false;
        state.remainingDistance = 0.0f;
    } else {
        // Still planning (or held by isStopped): the straight distance is the best guess.
        state.remainingDistance = glm::distance(r.position, slot.target);
    }
}
