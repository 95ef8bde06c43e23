// The looping waypoint mover.
#include "actors/WayPoints.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/MathUtil.h"
#include "core/Transform.h"

// Start rebuilds the list from the root's children, in their order, dropping any entries it held
// before. Update then picks the current waypoint, faces it and steps forward, going back to the
// first after the last.
void WayPoints::Start() {
    thisTransform = transform();
    wayPoints.clear();
    if (!wayPointsRoot) return;
    for (Transform* child : wayPointsRoot->transform()->children())
        wayPoints.emplace_back(child->gameObject());
}

void WayPoints::Update() {
    const int count = static_cast<int>(wayPoints.size());
    if (count == 0 || !thisTransform) return;
    // The index is a registered field and the list is rebuilt in Start, so the two may not fit
    // together.
    if (wayPointIndex < 0 || wayPointIndex >= count) wayPointIndex = 0;
    Transform* self = thisTransform.Get();
    if (GameObject* current = wayPoints[static_cast<size_t>(wayPointIndex)].Get();
        current && MathUtil::Distance(self->position(), current->transform()->position()) < Stop) {
        // With three waypoints the index runs 0, 1, 2, 0, moving on by one at most per frame.
        wayPointIndex = wayPointIndex < count - 1 ? wayPointIndex + 1 : 0;
    }
    GameObject* target = wayPoints[static_cast<size_t>(wayPointIndex)].Get();
    if (!target) return;
    const glm::vec3 position = self->position();
    // The turn comes before the move, because MoveForward reads the new rotation to know which way
    // to go.
    self->SetRotation(MathUtil::Facing(position, target->transform()->position(), self->rotation()));
    self->SetPosition(MathUtil::MoveForward(position, self->rotation(), static_cast<float>(speed),
                                            engine().Clock().deltaTime()));
}

GAME_REGISTER_COMPONENT(WayPoints) {
    t.Field("wayPoints", &WayPoints::wayPoints)
        .Field("wayPointsRoot", &WayPoints::wayPointsRoot)
        .Field("thisTransform", &WayPoints::thisTransform)
        .Field("Stop", &WayPoints::Stop)
        .Field("wayPointIndex", &WayPoints::wayPointIndex)
        .Field("rotationSpeed", &WayPoints::rotationSpeed)
        .Field("speed", &WayPoints::speed);
}
