// The showcase orbit camera: spins round its target on its own, and can be
// turned by dragging the pointer (or a finger) across the screen.
#pragma once
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "core/Component.h"
#include "core/Transform.h"

class RG_RotateAround : public Behaviour {
public:
    Ref<Transform> target;
    float distance = 10.0f;
    float xSpeed = 250.0f;
    float ySpeed = 120.0f;
    float yMinLimit = -20.0f;
    float yMaxLimit = 80.0f;
    float rotationSpeed = 0.0f;
    float x = 0.0f;  // yaw, degrees
    float y = 0.0f;  // pitch, degrees
    float xx = 0.0f;
    float yy = 0.0f;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    // Shared by every orbit camera in the scene.
    static bool isDrag;
    static bool isMousePressed;
    float counter = 0.0f;
    glm::vec3 mouseUpPosition{0.0f};
    glm::vec3 mouseDownPosition{0.0f};
    float xMouseMoved = 0.0f;
    float yMouseMoved = 0.0f;

    // A release nearer than this to the press, on either axis, ends the drag at once.
    static constexpr float kDragThreshold = 5.0f;
    static constexpr float kCountingRate = 0.02f;
    static constexpr float kMouseFactor = 0.02f;
    static constexpr float kTouchFactor = 0.008f;

    void Start() override;
    void Update() override;
    void OnGUI() override;
    void LateUpdate() override;
    void StartCounting();
    static float ClampAngle(float angle, float min, float max);

private:
    bool OnTouchDevice() const;
    glm::vec3 PointerPosition() const;
    void EndDragOnSecondFinger() const;
    void PlaceOnOrbit();
};
