// The completion that follows each enabling.
#include "level/CallForComplete.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "level/gameManager.h"

// Runs one delayed completion report per enabling; an earlier wait is not cancelled here, so
// enabling twice within Delay can report twice.
void CallForComplete::OnEnable() {
    StartRoutine(CallOfComplete());
}

Routine CallForComplete::CallOfComplete() {
    co_await WaitSeconds(Delay);
    if (gameManager::instance) gameManager::instance->OnLevelComplete();
}

GAME_REGISTER_COMPONENT(CallForComplete) {
    t.Field("Delay", &CallForComplete::Delay).Op("CallOfComplete", &CallForComplete::StartCallOfComplete);
}
