// NavMeshAgent: the nav-mesh path follower of a scene object. The navigation
// service moves it every frame and writes its position into the transform.
#pragma once
#include <glm/vec3.hpp>

#include "core/Component.h"

class INavigation;

class NavMeshAgent : public Behaviour {
public:
    // Authored settings. The service reads them every frame, so game code may
    // change them at any time (an alerted enemy runs faster).
    float speed = 3.5f;             // metres per second, at most
    float acceleration = 8.0f;      // metres per second squared, speeding up and braking
    float angularSpeed = 120.0f;    // degrees per second the object turns toward its motion
    float stoppingDistance = 0.0f;  // the agent brakes once its path left is this short
    float radius = 0.5f;            // for keeping clear of other agents
    float height = 2.0f;
    bool updateRotation = true;  // false: the agent leaves the object's rotation alone
    // Holds the agent where it is; the path is kept for when it is cleared.
    bool isStopped = false;

    // Asks for a path to `target`. A target off the mesh is moved to the nearest
    // point of the mesh within a couple of metres; false when there is none, or
    // when the agent is not on a nav mesh. Asking again for nearly the same
    // point (a chase target that hardly moved) keeps the path it has.
    bool SetDestination(const glm::vec3& target);
    // Puts the agent at the mesh point nearest `position` and drops its path.
    bool Warp(const glm::vec3& position);
    // Drops the path; the agent brakes to a halt.
    void ResetPath();

    // The destination on the mesh (the snapped target).
    glm::vec3 destination() const { return state_.destination; }
    bool hasPath() const { return state_.hasPath; }
    // The path ends short of the destination (no way there).
    bool pathPartial() const { return state_.partial; }
    // The length of the path still ahead; 0 without a path.
    float remainingDistance() const { return state_.remainingDistance; }
    glm::vec3 velocity() const { return state_.velocity; }
    bool isOnNavMesh() const { return state_.onMesh; }

    // What the navigation service reports back; only the service writes it.
    struct State {
        bool onMesh = false;
        bool hasPath = false;
        bool partial = false;
        float remainingDistance = 0.0f;
        glm::vec3 destination{0.0f};
        glm::vec3 velocity{0.0f};
    };
    State& ServiceState() { return state_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    INavigation* Navigation() const;
    void ReportNoMesh(const char* what);
    State state_;
    bool reportedNoMesh_ = false;
};
