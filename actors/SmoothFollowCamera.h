// The chase camera run among the per-frame updates: trails its target from
// behind with smoothed yaw and height and looks at its origin.
#pragma once
#include "core/Component.h"
#include "core/Transform.h"

class SmoothFollowCamera : public Behaviour {
public:
    Ref<Transform> target;
    float distance = 15.0f;
    float height = 5.0f;
    float heightDamping = 3.0f;
    float rotationDamping = 3.0f;

    void Update() override;
};
