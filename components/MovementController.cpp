// The swing: one full period every 2*pi/speed seconds of scaled time.
#include "components/MovementController.h"

#include <cmath>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Transform.h"

// Awake records the position as the centre of the swing and Update places the object at that
// centre plus a sine offset, so rounding errors do not add up, but a move made elsewhere is
// overwritten.
void MovementController::Awake() {
    tr = gameObject()->transform();
    initialOffsets = tr->position();
    counter = 0.0f;
}

void MovementController::Update() {
    if (!tr) return;
    // Adding up the phase lets speed change mid-swing without a jump in position.
    counter += engine().Clock().deltaTime() * speed;
    const float s = std::sin(counter);
    tr->SetPosition(initialOffsets + glm::vec3(moveX ? amplitude.x * s : 0.0f, moveY ? amplitude.y * s : 0.0f,
                                               moveZ ? amplitude.z * s : 0.0f));
}

GAME_REGISTER_COMPONENT(MovementController) {
    t.Field("moveX", &MovementController::moveX)
        .Field("moveY", &MovementController::moveY)
        .Field("moveZ", &MovementController::moveZ)
        .Field("speed", &MovementController::speed)
        .Field("amplitude", &MovementController::amplitude)
        .Field("counter", &MovementController::counter)
        .Field("initialOffsets", &MovementController::initialOffsets);
}
