// WebNavigation: the browser's navigation service. The level's baked nav mesh, the same bytes
// the desktop loads, goes to Detour running as its own WebAssembly module; path queries and the
// crowd that moves the agents run there, the stopping distance here as on the desktop.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/INavigation.h"
#include "core/Json.h"

class Engine;
struct LoadContext;

class WebNavigation : public INavigation {
public:
    explicit WebNavigation(Engine& engine);
    ~WebNavigation() override;
    WebNavigation(const WebNavigation&) = delete;
    WebNavigation& operator=(const WebNavigation&) = delete;

    // The browser has no Recast to build with: a level without a matching bake has no mesh.
    bool BuildNavMesh(const NavMeshSettings& settings) override;
    void ClearNavMesh() override;
    bool HasNavMesh() const override { return loaded_; }
    bool SamplePosition(const glm::vec3& point, glm::vec3& onMesh) const override;
    bool CalculatePath(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& corners,
                       bool* partial = nullptr) const override;

    void AddAgent(NavMeshAgent& agent) override;
    void RemoveAgent(NavMeshAgent& agent) override;
    bool SetDestination(NavMeshAgent& agent, const glm::vec3& target) override;
    void ResetPath(NavMeshAgent& agent) override;
    bool Warp(NavMeshAgent& agent, const glm::vec3& position) override;

    // Moves every agent by dt scaled seconds; the frame's navigation system calls it.
    void Update(float dt);

    // Replaces the mesh with one from a bake's bytes; on bad bytes false, the reason in error.
    bool LoadNavMesh(std::string_view bytes, std::string& error);

private:
    struct Slot;
    Slot* Find(const NavMeshAgent& agent);
    void PruneDead();
    void Place(Slot& slot, const glm::vec3& position);
    void RequestTarget(Slot& slot);
    void HoldStill(Slot& slot);
    void SyncParams(Slot& slot);
    void AfterMove(Slot& slot, float dt);
    void LoadForScene(const NavMeshSettings& settings, const std::string& bakedFile);
    static void LoadSection(Engine& engine, const Json& section, LoadContext& ctx);

    Engine& engine_;
    NavMeshSettings settings_;
    bool loaded_ = false;
    std::vector<std::unique_ptr<Slot>> slots_;
    int sceneListenerId_ = 0;
    bool loadedForThisScene_ = false;
    bool reportedCrowdFull_ = false;
    static const bool sectionRegistered_;
};
