// Pins a riding character's hands and feet to four goal objects on the vehicle
// in the animation controller's inverse-kinematics pass.
#pragma once
#include "core/Animator.h"
#include "core/Component.h"
#include "core/Rigidbody.h"
#include "core/Transform.h"

class IKControl : public Behaviour {
public:
    // The four goal objects, authored as a group.
    struct IKPointsClass {
        Ref<Transform> rightHand;
        Ref<Transform> leftHand;
        Ref<Transform> rightFoot;
        Ref<Transform> leftFoot;
    };

    Ref<Animator> animator;
    bool ikActive = false;
    float RestTime = 5.0f;
    IKPointsClass IKPoints;
    Ref<Transform> player;
    // Declared for the rider's set-up; the pinning does not read them.
    Ref<Rigidbody> bikeRigidbody;
    float timer = 0.0f;
    float steer = 0.0f;
    float speed = 0.0f;
    float groundedTime = 0.0f;
    bool grounded = true;
    Ref<Transform> chest;

    void Awake() override;
    void OnAnimatorIK(int layerIndex) override;
};
