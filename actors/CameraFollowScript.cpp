// The after-frame chase camera and the chase step it shares with SmoothFollowCamera.
#include "actors/CameraFollowScript.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/MathUtil.h"
#include "core/Transform.h"

// Chases in two steps per frame: FollowBehind places the camera, then LateUpdate aims it, in that
// order because the aim depends on the new position. The smoothing keeps no state of its own; it
// starts from the camera's current yaw and height each time. Start may first swap target for the
// bike's transform.
void FollowBehind(Transform& camera, const Transform& target, float distance, float height,
                  float rotationDamping, float heightDamping, float dt) {
    const glm::vec3 targetPosition = target.position();
    const float wantedYaw = target.eulerAngles().y;
    const float wantedHeight = targetPosition.y + height;
    float yaw = camera.eulerAngles().y;
    float h = camera.position().y;
    // The blend factor is damping times dt, so a damping of 2 at dt 0.02 closes 4% of the gap, and
    // 0 leaves the yaw unchanged.
    yaw = MathUtil::LerpAngle(yaw, wantedYaw, rotationDamping * dt);
    h = MathUtil::Lerp(h, wantedHeight, heightDamping * dt);
    // Horizontal distance is not smoothed, and the y computed here is replaced by the smoothed
    // height on the next line.
    glm::vec3 position = targetPosition - MathUtil::HorizontalDirection(yaw) * distance;
    position.y = h;
    camera.SetPosition(position);
}

void CameraFollowScript::Start() {
    if (findBikeTarget && bikeObject) target = bikeObject->transform();
}

void CameraFollowScript::LateUpdate() {
    if (!target) return;
    Transform& self = *transform();
    FollowBehind(self, *target, distance, height, rotationDamping, heightDamping,
                 engine().Clock().deltaTime());
    self.LookAt(target->position() + glm::vec3(0.0f, changeAngle, 0.0f));
}

GAME_REGISTER_COMPONENT(CameraFollowScript) {
    t.Field("target", &CameraFollowScript::target)
        .Field("distance", &CameraFollowScript::distance)
        .Field("height", &CameraFollowScript::height)
        .Field("rotationDamping", &CameraFollowScript::rotationDamping)
        .Field("heightDamping", &CameraFollowScript::heightDamping)
        .Field("changeAngle", &CameraFollowScript::changeAngle)
        .Field("findBikeTarget", &CameraFollowScript::findBikeTarget)
        .Field("bikeObject", &CameraFollowScript::bikeObject);
}
