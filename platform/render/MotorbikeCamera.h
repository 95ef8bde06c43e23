// The motorbike camera rig: trails its target from behind and above.
#pragma once
#include "core/Component.h"

class MotorbikeCamera : public Behaviour {
public:
    Ref<Transform> target;
    float distance = 6.0f;
    float height = 2.5f;
    float followSpeed = 5.0f;  // how fast the rig closes on its place, per second

    void LateUpdate() override;
};
