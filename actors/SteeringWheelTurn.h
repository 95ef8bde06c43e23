// Turns a car's steering wheel (the object carrying the driver's hand goals) with the
// steering the car is given, so the driver's hands steer with the front wheels.
#pragma once
#include <glm/gtc/quaternion.hpp>

#include "core/Component.h"
#include "core/Ref.h"

class VehicleController;

class SteeringWheelTurn : public Behaviour {
public:
    Ref<VehicleController> vehicle;  // whose steering is shown
    float turnAtFullLock = 60.0f;    // degrees the wheel turns at full lock, about its own z axis: as
                                     // far as the hands reach without letting go

    void Awake() override;
    void Update() override;

private:
    glm::quat rest_{1.0f, 0.0f, 0.0f, 0.0f};
};
