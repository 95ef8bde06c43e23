// RecastNavigation: the navigation service. Recast builds a tiled nav mesh from
// the scene's NavGeometry; Detour answers path queries and its crowd moves the agents.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/INavigation.h"
#include "core/TypeRegistry.h"

class Engine;
struct LevelGeometry;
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
    // The key of what the current mesh was made from (geometry, settings, build): a baked
    // mesh stored under it is what a build of the same level would make.
    uint64_t GeometryKey() const { return detour_ ? key_ : 0; }
    // The current mesh as bytes for a bake file; empty without one.
    std::string SerializeNavMesh() const;
    // Replaces the mesh with one from SerializeNavMesh's bytes; on bad bytes false, the
    // reason in error, and no mesh.
    bool LoadNavMesh(std::string_view bytes, std::string& error);
    // Off: scenes always build their mesh (the bake itself, and comparing with it).
    void UseBakedMeshes(bool use) { useBaked_ = use; }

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
    // A scene's mesh: the baked one in bakedFile whose key matches the scene's geometry, else built.
    void BuildForScene(const NavMeshSettings& settings, const std::string& bakedFile);
    bool GatherGeometry(const NavMeshSettings& s, LevelGeometry& geo);
    bool BuildFromGeometry(const NavMeshSettings& s, const LevelGeometry& geo);
    bool Adopt(std::unique_ptr<Detour> d);
    static void LoadSection(Engine& engine, const Json& section, LoadContext& ctx);

    Engine& engine_;
    NavMeshSettings settings_;
    std::unique_ptr<Detour> detour_;
    uint64_t key_ = 0;
    bool useBaked_ = true;
    std::vector<std::unique_ptr<Slot>> slots_;
    int sceneListenerId_ = 0;
    bool builtForThisScene_ = false;
    bool reportedCrowdFull_ = false;
    static const bool sectionRegistered_;
};
