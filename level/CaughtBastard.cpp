// The catch meter: 0.1 of the meter per second per staying collider while
// the target is in reach, the same rate back down while it is not.
#include "level/CaughtBastard.h"

#include "core/Collider.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Log.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "level/TaskController.h"
#include "level/gameManager.h"

namespace {
constexpr float kFillPerSecond = 0.1f;
constexpr const char* kTargetTag = "Target";
}  // namespace

void CaughtBastard::Start() {
    if (gameManager::instance) CaughtFillImg = gameManager::instance->CaughtFillImg;
}

void CaughtBastard::OnTriggerEnter(Collider& other) {
    if (!other.gameObject()->CompareTag(kTargetTag)) return;
    Target = other.gameObject();
    IsInRange = true;
}

void CaughtBastard::OnTriggerExit(Collider& other) {
    if (!other.gameObject()->CompareTag(kTargetTag)) return;
    Target = nullptr;
    IsInRange = false;
}

// Every collider staying in the volume counts, whatever its tag: two of them fill twice as fast.
void CaughtBastard::OnTriggerStay(Collider& /*other*/) {
    if (IsInRange) InRange();
}

void CaughtBastard::FixedUpdate() {
    if (!CaughtFillImg || IsInRange || CaughtFillImg->fillAmount() <= 0.0f) return;
    RangeTimer -= kFillPerSecond * engine().Clock().fixedDeltaTime();
    CaughtFillImg->SetFillAmount(RangeTimer);
}

void CaughtBastard::InRange() {
    if (isOnce) return;
    if (RangeTimer < 1.0f) {
        RangeTimer += kFillPerSecond * engine().Clock().fixedDeltaTime();
        if (CaughtFillImg) CaughtFillImg->SetFillAmount(RangeTimer);
        return;
    }
    IsCaught = true;
    isOnce = true;
    Log::Info("Caught");
    if (gameManager::instance) gameManager::instance->OnParkedImg();
    StartRoutine(waitForTaskUpdate());
    // The meter's panel goes with the catch.
    if (CaughtFillImg)
        if (Transform* panel = CaughtFillImg->transform()->parent()) panel->gameObject()->SetActive(false);
}

Routine CaughtBastard::waitForTaskUpdate() {
    co_await WaitSeconds(1.0);
    // A chase placed in a level without a task controller is an authoring slip:
    // say so rather than take the game down.
    if (!TaskController::instance) {
        Log::Info("CaughtBastard: the level has no task controller; the advance after the catch is skipped");
        co_return;
    }
    TaskController::instance->TaskUpdate(1);
}

void CaughtBastard::OnReset() {
    Target = nullptr;
    IsInRange = false;
}

struct CaughtBastardReflection {
    static void Describe(TypeBuilder<CaughtBastard>& t) {
        using C = CaughtBastard;
        t.Field("CaughtFillImg", &C::CaughtFillImg)
            .Field("IsInRange", &C::IsInRange)
            .Field("IsCaught", &C::IsCaught)
            .Field("isOnce", &C::isOnce)
            .Field("RangeTimer", &C::RangeTimer)
            .Field("Target", &C::Target)
            .Op("InRange", &C::InRange)
            .Op("waitForTaskUpdate", &C::StartWaitForTaskUpdate)
            .Op("OnReset", &C::OnReset);
    }
};
GAME_REGISTER_COMPONENT(CaughtBastard) {
    CaughtBastardReflection::Describe(t);
}
