// A sine-wave mover: swings its object about its creation position along the chosen world axes.
#pragma once
#include <glm/vec3.hpp>

#include "core/Component.h"
#include "core/Transform.h"

class MovementController : public Behaviour {
public:
    bool moveX = false;
    bool moveY = false;
    bool moveZ = false;
    float speed = 1.2f;
    glm::vec3 amplitude{1.0f};
    Ref<Transform> tr;
    float counter = 0.0f;
    glm::vec3 initialOffsets{0.0f};

    void Awake() override;
    void Update() override;
};
