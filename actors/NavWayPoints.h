// An enemy that patrols its waypoints on the navigation mesh until the player
// comes near, then chases the player for good.
#pragma once
#include <vector>

#include "core/Component.h"
#include "core/NavMeshAgent.h"
#include "core/Transform.h"

class NavWayPoints : public Behaviour {
public:
    std::vector<Ref<GameObject>> wayPoints;
    Ref<Transform> thisTransform;
    float Stop = 0.0f;   // authored; the patrol uses the agent's stopping distance
    float Range = 0.0f;  // authored; the chase ranges are fixed
    int wayPointIndex = 0;
    float rotationSpeed = 0.0f;  // authored; the agent turns the enemy
    Ref<NavMeshAgent> NavAgent;
    Ref<Behaviour> Manager;  // the level controller, when the scene has one
    bool IsReach = false;
    bool IsAttack = false;
    bool IsEnemyGotFirstBullet = false;
    Ref<Transform> PlayerTransform;

    // The patrol's arrival distance and the distance a chase stops short of the player.
    static constexpr float kPatrolStop = 5.0f;
    static constexpr float kChaseStop = 30.0f;
    // Beyond this the enemy patrols (or, once attacking, is sent after the player again).
    static constexpr float kFarRange = 50.0f;
    // Nearer than this the chase starts.
    static constexpr float kNearRange = 40.0f;
    static constexpr float kAlertedSpeed = 8.0f;

    void Start() override;
    void Update() override;

private:
    void Patrol();
    void ChasePlayer(float distanceToPlayer);
    void SetRunning(bool run);
    void StartLooking();
};
