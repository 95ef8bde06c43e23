// Pushes its rigid body toward the main camera once every rendered frame.
#pragma once
#include <glm/vec3.hpp>

#include "core/Component.h"
#include "core/Rigidbody.h"

class MoveTowards : public Behaviour {
public:
    Ref<Rigidbody> Rb;
    glm::vec3 forceDirection{0.0f};
    float force = 0.0f;

    void Start() override;
    void Update() override;
};
