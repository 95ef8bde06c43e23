// RecastNavigation: the navigation service. Recast builds a tiled nav mesh from
// the scene's NavGeometry; Detour answers path queries and its crowd moves the agents.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/INavigation.h"
#include "core/TypeRegistry.h"

class Engine;
class NavMeshAgent;

class RecastNavigation : public INavigation {
public:
    // A chase target that moved less than this since it was asked for keeps its path.
    static constexpr float kRepathDistance = 0.25f;

    explicit RecastNavigation(Engine& engine);
    ~RecastNavigation() override;
    RecastNavigation(const RecastNavigation&) = delete;
    RecastNavigation& operator=(const RecastNavigation&) = delete;

    bool BuildNavMesh(const NavMeshSettings& settings) override;
    void ClearNavMesh() override;
    bool HasNavMesh() const override;
    bool SamplePosition(const glm::vec3& point, glm::vec3& onMesh) const override;
    bool CalculatePath(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& corners,
                       bool* partial = nullptr) const override;

    void AddAgent(NavMeshAgent& agent) override;
    void RemoveAgent(NavMeshAgent& agent) override;
    bool SetDestination(NavMeshAgent& agent, const glm::vec3& target) override;
    void ResetPath(NavMeshAgent& agent) override;
    bool Warp(NavMeshAgent& agent, const glm::vec3& position) override;

    // Moves every agent by dt scaled seconds; the frame hook calls it.
    // The frame's navigation system: agents move after every behaviour's Update (the
    // movers set this frame's destinations there) and before the chase cameras of
    // LateUpdate look at them. Agents are kinematic and never meet physics bodies.
    void Update(float dt);

    const NavMeshSettings& Settings() const { return settings_; }
    int PolygonCount() const;
    // A digest of the built mesh data: equal geometry and settings give equal digests.
    uint64_t MeshDigest() const;

    // The scene's "navmesh" section: checks the settings; false (and ctx failed) when they are bad.
    static bool ParseSettings(const Json& section, LoadContext& ctx, NavMeshSettings& out);

private:
    struct Slot;
    struct Detour;
    Slot* Find(const NavMeshAgent& agent);
    void PruneDead();
    void Place(Slot& slot, const glm::vec3& position);
    void RequestTarget(Slot& slot);
    void HoldStill(Slot& slot);
    void SyncParams(Slot& slot);
    void AfterMove(Slot& slot, float dt);
    float RemainingAlongPath(int crowdIndex);
    void BuildForScene(const NavMeshSettings& settings);
    static void LoadSection(Engine& engine, const Json& section, LoadContext& ctx);

    Engine& engine_;
    NavMeshSettings settings_;
    std::unique_ptr<Detour> detour_;
    std::vector<std::unique_ptr<Slot>> slots_;
    int sceneListenerId_ = 0;
    bool builtForThisScene_ = false;
    bool reportedCrowdFull_ = false;
    static const bool sectionRegistered_;
};
