// The navigation service: a nav mesh built from the level's NavGeometry, path
// queries on it, and the agents that walk it. Game code talks to NavMeshAgent.
#pragma once
#include <glm/vec3.hpp>
#include <vector>

class NavMeshAgent;

// How a scene's nav mesh is built: its "navmesh" section. Distances in metres,
// the slope in degrees.
struct NavMeshSettings {
    float agentRadius = 0.5f;  // the mesh keeps this far from walls and edges
    float agentHeight = 2.0f;  // clearance needed under overhangs
    float maxClimb = 0.4f;     // steps up to this height are walked over
    float maxSlope = 45.0f;    // steeper ground is not walkable
    float cellSize = 0.2f;     // the grid the level is sampled on, across
    float cellHeight = 0.1f;   // and up
};

class INavigation {
public:
    virtual ~INavigation() = default;

    // Builds the mesh from the NavGeometry of every active object now in the
    // scene, replacing the old one; agents already registered are put on it.
    // False, with the reason logged, when nothing walkable came of it.
    virtual bool BuildNavMesh(const NavMeshSettings& settings) = 0;
    virtual void ClearNavMesh() = 0;
    virtual bool HasNavMesh() const = 0;

    // The nearest point of the mesh to `point` within the snapping box (a couple
    // of metres across, a few up and down); false when there is none.
    virtual bool SamplePosition(const glm::vec3& point, glm::vec3& onMesh) const = 0;
    // The corners of the shortest path, both ends included. A goal that cannot be
    // reached gives the path to the reachable point nearest it, with partial set.
    virtual bool CalculatePath(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& corners,
                               bool* partial = nullptr) const = 0;

    // Agents, called by NavMeshAgent: added while enabled, removed when
    // disabled or destroyed.
    virtual void AddAgent(NavMeshAgent& agent) = 0;
    virtual void RemoveAgent(NavMeshAgent& agent) = 0;
    virtual bool SetDestination(NavMeshAgent& agent, const glm::vec3& target) = 0;
    virtual void ResetPath(NavMeshAgent& agent) = 0;
    virtual bool Warp(NavMeshAgent& agent, const glm::vec3& position) = 0;
};
