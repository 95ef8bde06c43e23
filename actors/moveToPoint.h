// A one-way kinematic mover: drives along its forward axis, curving toward each
// waypoint in turn, and switches itself off at the last one.
#pragma once
#include <vector>

#include "core/Animator.h"
#include "core/Component.h"
#include "core/Transform.h"

class moveToPoint : public Behaviour {
public:
    std::vector<Ref<GameObject>> WayPoint;
    int Index = 0;
    float Stop = 0.0f;
    float speed = 0.0f;
    Ref<Transform> ThisTransform;
    float Rotaionspeed = 0.0f;  // authored; the turn rate is fixed
    bool isReached = false;
    Ref<Animator> Anim;  // found for the scene's animation; not driven from here

    static constexpr float kTurnRate = 3.0f;

    void Start() override;
    void OnDisable() override;
    void FixedUpdate() override;
};
