// Motorbike camera follow.
#include "platform/render/MotorbikeCamera.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/MathUtil.h"
#include "core/Transform.h"

// Moves the rig toward a point behind the target along its forward and above it in world space,
// then aims one unit over the target's position from the new place.
void MotorbikeCamera::LateUpdate() {
    Transform* t = target.Get();
    if (!t) return;
    const glm::vec3 wanted = t->position() - t->forward() * distance + glm::vec3(0.0f, height, 0.0f);
    // At followSpeed 5 a 0.02 s frame closes a tenth of the gap; the clamp stops a long frame from
    // overshooting.
    const float k = MathUtil::Clamp01(followSpeed * engine().Clock().deltaTime());
    transform()->SetPosition(MathUtil::Lerp(transform()->position(), wanted, k));
    transform()->LookAt(t->position() + glm::vec3(0.0f, 1.0f, 0.0f));
}

GAME_REGISTER_COMPONENT(MotorbikeCamera) {
    t.Field("target", &MotorbikeCamera::target)
        .Field("distance", &MotorbikeCamera::distance)
        .Field("height", &MotorbikeCamera::height)
        .Field("followSpeed", &MotorbikeCamera::followSpeed);
}
