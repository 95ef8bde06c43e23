// The steering wheel following the car's steering.
#include "actors/SteeringWheelTurn.h"

#include <algorithm>
#include <cmath>

#include "core/FieldCodec.h"
#include "core/Transform.h"
#include "platform/physics/VehicleController.h"

void SteeringWheelTurn::Awake() {
    rest_ = transform()->localRotation();
}

void SteeringWheelTurn::Update() {
    const VehicleController* car = vehicle.Get();
    if (!car) return;
    const float steer = std::isfinite(car->input.steer) ? std::clamp(car->input.steer, -1.0f, 1.0f) : 0.0f;
    // Seen from the seat (looking along +z), steering right turns the rim's top to the right:
    // clockwise, a negative turn about +z.
    const float degrees = -steer * turnAtFullLock;
    transform()->SetLocalRotation(rest_ * glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 0.0f, 1.0f)));
}

GAME_REGISTER_COMPONENT(SteeringWheelTurn) {
    t.Field("vehicle", &SteeringWheelTurn::vehicle)
        .Field("turnAtFullLock", &SteeringWheelTurn::turnAtFullLock);
}
