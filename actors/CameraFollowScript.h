// The chase camera run after every frame's updates: trails its target from
// behind with smoothed yaw and height, and looks a little above it.
#pragma once
#include "core/Component.h"
#include "core/Transform.h"

class CameraFollowScript : public Behaviour {
public:
    Ref<Transform> target;
    float distance = 10.0f;
    float height = 5.0f;
    float rotationDamping = 0.0f;
    float heightDamping = 0.0f;
    float changeAngle = 0.0f;  // how far above the target's origin the camera looks
    bool findBikeTarget = false;
    Ref<GameObject> bikeObject;

    void Start() override;
    void LateUpdate() override;
};

// The chase step both chase cameras share: reads the target and the camera, then
// places the camera behind the target at the smoothed yaw and height.
void FollowBehind(Transform& camera, const Transform& target, float distance, float height,
                  float rotationDamping, float heightDamping, float dt);
