// A prop's procedural idle motion, stepped with physics: spinning, bobbing up
// and down, and pulsing in size, each switchable.
#pragma once
#include <glm/vec3.hpp>

#include "core/Component.h"

class AnimationScript : public Behaviour {
public:
    bool isAnimated = false;
    bool isRotating = false;
    bool isFloating = false;
    bool isScaling = false;
    glm::vec3 rotationAngle{0.0f};
    float rotationSpeed = 0.0f;
    float floatSpeed = 0.0f;
    bool goingUp = true;
    float floatRate = 0.0f;
    float floatTimer = 0.0f;
    glm::vec3 startScale{1.0f};
    glm::vec3 endScale{1.0f};
    bool scalingUp = true;
    float scaleSpeed = 0.0f;
    float scaleRate = 0.0f;
    float scaleTimer = 0.0f;

    void FixedUpdate() override;

private:
    void Spin(float dt);
    void Bob(float dt);
    void Pulse(float dt);
};
