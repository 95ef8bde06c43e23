// Parking, forbidden zones and hits of the player's vehicle, reported to the
// level controller.
#include "level/CheckTriggers.h"

#include "core/Collider.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "level/gameManager.h"
#include "platform/physics/VehicleController.h"

void CheckTriggers::OnTriggerEnter(Collider& col) {
    const std::string& tag = col.gameObject()->tag();
    if (tag != "Park" && tag != "Fail") return;  // every other volume means nothing to the car
    StartRoutine(Entered(tag));
}

Routine CheckTriggers::Entered(std::string tag) {
    if (tag == "Park" && !IsOnce) {
        if (gameManager::instance) {
            gameManager::instance->FadingImg();
            gameManager::instance->OnParkedImg();
        }
        IsOnce = true;
        co_await WaitSeconds(1.5);
        if (gameManager::instance) gameManager::instance->OnPark();
    }
    if (tag == "Fail" && gameManager::instance) gameManager::instance->OnLevelFail();
}

void CheckTriggers::OnCollisionEnter(const Collision& /*collision*/) {
    // Only the car itself counts hits; the same component on another object
    // (a sensor riding on the car, a character) never does.
    if (!GetComponent<VehicleController>() || IsCollide) return;
    if (gameManager::instance) gameManager::instance->OnHit();
    StartRoutine(Collide());
}

Routine CheckTriggers::Collide() {
    IsCollide = true;
    co_await WaitSeconds(2.0);
    IsCollide = false;
}

struct CheckTriggersReflection {
    static void Describe(TypeBuilder<CheckTriggers>& t) {
        t.Field("JetBlastEffect", &CheckTriggers::JetBlastEffect)
            .Field("IsOnce", &CheckTriggers::IsOnce)
            .Field("IsCollide", &CheckTriggers::IsCollide)
            .Op("Collide", &CheckTriggers::StartCollide);
    }
};
GAME_REGISTER_COMPONENT(CheckTriggers) {
    CheckTriggersReflection::Describe(t);
}
