// The per-frame chase camera.
#include "actors/SmoothFollowCamera.h"

#include "actors/CameraFollowScript.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Transform.h"

// Trails the target once a frame: FollowBehind first updates the camera's place behind it, then
// LookAt aims from there, so the aim has to come second. Without a target the camera is left as it
// is.
void SmoothFollowCamera::Update() {
    if (!target) return;
    Transform& self = *transform();
    FollowBehind(self, *target, distance, height, rotationDamping, heightDamping,
                 engine().Clock().deltaTime());
    self.LookAt(target->position());
}

GAME_REGISTER_COMPONENT(SmoothFollowCamera) {
    t.Field("target", &SmoothFollowCamera::target)
        .Field("distance", &SmoothFollowCamera::distance)
        .Field("height", &SmoothFollowCamera::height)
        .Field("heightDamping", &SmoothFollowCamera::heightDamping)
        .Field("rotationDamping", &SmoothFollowCamera::rotationDamping);
}
