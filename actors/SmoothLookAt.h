// Turns its object smoothly toward a target every frame.
#pragma once
#include "core/Component.h"

class SmoothLookAt : public Behaviour {
public:
    float Distance = 1000.0f;  // authored; the turn does not depend on it
    Ref<GameObject> target;
    float timeAIattack = 0.0f;  // authored; not used by the turn

    static constexpr float kTurnRate = 10.0f;

    void Update() override;
};
