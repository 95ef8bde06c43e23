// RecastNavigation's agents: the crowd that moves them, with the stopping distance the crowd
// itself does not know, and the per-frame update.
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/NavMeshAgent.h"
#include "core/Transform.h"
#include "platform/navigation/RecastNavigation.h"
#include "platform/navigation/RecastShared.h"

using namespace recast_shared;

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
