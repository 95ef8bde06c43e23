// The completion that follows the first showing of its object.
#include "level/AutoLevelComplete.h"

#include "core/Audio.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "level/gameManager.h"

// Silences the game and hides the level's views at once, then waits Delay seconds and reports
// completion; without a level manager only the muting and the wait take place.
void AutoLevelComplete::Start() {
    StartRoutine(WaitForComplete());
}

Routine AutoLevelComplete::WaitForComplete() {
    if (auto* audio = engine().GetService<IAudioSystem>()) audio->SetMasterVolume(0.0f);
    if (gameManager* gm = gameManager::instance.Get()) {
        for (auto& camera : gm->PointerCamera)
            if (camera) camera->SetActive(false);
        if (gm->Map) gm->Map->SetActive(false);
    }
    co_await WaitSeconds(Delay);
    // Looked up afresh, since the manager found before the wait may be gone by now.
    if (gameManager::instance) gameManager::instance->OnLevelComplete();
}

GAME_REGISTER_COMPONENT(AutoLevelComplete) {
    t.Field("Delay", &AutoLevelComplete::Delay)
        .Op("WaitForComplete", &AutoLevelComplete::StartWaitForComplete);
}
