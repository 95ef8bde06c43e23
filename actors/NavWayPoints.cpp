// The patrolling and chasing enemy.
#include "actors/NavWayPoints.h"

#include "actors/AILook.h"
#include "core/Animator.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Transform.h"

// Each frame the distance to the player and three flags decide whether the agent gets a waypoint
// or the player as its destination. ChasePlayer sets IsAttack and nothing here clears it, so
// patrolling does not resume after a chase begins. IsEnemyGotFirstBullet starts a faster chase at
// any distance, while IsReach holds back both the patrol and the renewed pursuit beyond the far
// range. Start must have found the player and the agent, or Update does nothing.
void NavWayPoints::Start() {
    if (GameObject* player = engine().FindWithTag("Player")) PlayerTransform = player->transform();
    if (GameObject* manager = engine().Find("GameManager"))
        Manager = dynamic_cast<Behaviour*>(manager->GetComponentByTypeName("gameManager"));
    thisTransform = transform();
    NavAgent = GetComponent<NavMeshAgent>();
}

void NavWayPoints::Update() {
    if (!PlayerTransform || !NavAgent || !thisTransform) return;
    const float d = MathUtil::Distance(thisTransform->position(), PlayerTransform->position());
    const bool wasAttacking = IsAttack;

    // Between 40 and 50 units an enemy that has not been hit gets no new orders: at 45 the agent
    // keeps the destination it was last given.
    if (!IsAttack && !IsReach && !IsEnemyGotFirstBullet && d > kFarRange) Patrol();

    if (wasAttacking && !IsReach && !IsEnemyGotFirstBullet && d > kFarRange) {
        NavAgent->SetDestination(PlayerTransform->position());
        SetRunning(true);
        Log::Info(" in Range");
        NavAgent->stoppingDistance = kChaseStop;
    }

    if (d < kNearRange && !IsEnemyGotFirstBullet) {
        // Must precede ChasePlayer, which compares the player's distance with this value.
        NavAgent->stoppingDistance = kChaseStop;
        ChasePlayer(d);
        StartLooking();
    }

    if (IsEnemyGotFirstBullet) {
        NavAgent->stoppingDistance = kChaseStop;
        NavAgent->speed = kAlertedSpeed;
        ChasePlayer(d);
        StartLooking();
    }
}

void NavWayPoints::Patrol() {
    // Also serves as the arrival radius below, so a waypoint counts as reached within 5 units.
    NavAgent->stoppingDistance = kPatrolStop;
    const int count = static_cast<int>(wayPoints.size());
    if (count == 0) return;
    // An authored index outside the list starts the loop again, as the end of the list does.
    if (wayPointIndex < 0 || wayPointIndex >= count) wayPointIndex = 0;
    if (!wayPoints[static_cast<size_t>(wayPointIndex)]) return;
    const float w = MathUtil::Distance(
        thisTransform->position(), wayPoints[static_cast<size_t>(wayPointIndex)]->transform()->position());
    // On to the next point on arrival, and from the last back to the first: every point is
    // walked to, so two points make a patrol back and forth.
    if (w <= NavAgent->stoppingDistance) wayPointIndex = (wayPointIndex + 1) % count;
    // Looked up again because the index may just have advanced, and the new entry can be empty.
    // With a single waypoint, (0 + 1) % 1 keeps the index at 0.
    GameObject* next = wayPoints[static_cast<size_t>(wayPointIndex)].Get();
    if (!next) return;
    NavAgent->SetDestination(next->transform()->position());
    SetRunning(true);
}

void NavWayPoints::ChasePlayer(float distanceToPlayer) {
    NavAgent->SetDestination(PlayerTransform->position());
    SetRunning(true);
    // At 25 units, inside the stopping distance of 30, the enemy idles; the destination is still
    // refreshed, so it runs again once the player draws away.
    if (distanceToPlayer <= NavAgent->stoppingDistance) SetRunning(false);
    IsAttack = true;
}

// Writes the two flags as opposites, so the animator is not told to run and idle at once.
void NavWayPoints::SetRunning(bool run) {
    if (auto* animator = GetComponent<Animator>()) {
        animator->SetBool("Run", run);
        animator->SetBool("Idle", !run);
    }
}

void NavWayPoints::StartLooking() {
    // Chasing turns on the separate turning component, if the enemy has one; nothing here turns it
    // off again.
    if (auto* look = GetComponent<AILook>()) look->SetEnabled(true);
}

GAME_REGISTER_COMPONENT(NavWayPoints) {
    t.Field("wayPoints", &NavWayPoints::wayPoints)
        .Field("thisTransform", &NavWayPoints::thisTransform)
        .Field("Stop", &NavWayPoints::Stop)
        .Field("Range", &NavWayPoints::Range)
        .Field("wayPointIndex", &NavWayPoints::wayPointIndex)
        .Field("rotationSpeed", &NavWayPoints::rotationSpeed)
        .Field("NavAgent", &NavWayPoints::NavAgent)
        .Field("Manager", &NavWayPoints::Manager)
        .Field("IsReach", &NavWayPoints::IsReach)
        .Field("IsAttack", &NavWayPoints::IsAttack)
        .Field("IsEnemyGotFirstBullet", &NavWayPoints::IsEnemyGotFirstBullet)
        .Field("PlayerTransform", &NavWayPoints::PlayerTransform);
}
