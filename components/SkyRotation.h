// Turns the scene's sky: its "_Rotation" grows by offsetSpeed degrees per second of physics time.
#pragma once
#include "core/Component.h"

class SkyRotation : public Behaviour {
public:
    float x = 0.0f;
    float offsetSpeed = 0.0f;

    void FixedUpdate() override;
};
