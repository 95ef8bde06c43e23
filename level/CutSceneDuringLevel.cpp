// The cut-scene's mission switch.
#include "level/CutSceneDuringLevel.h"

#include "core/Engine.h"
#include "core/TypeRegistry.h"
#include "level/MissionController.h"
#include "level/gameManager.h"

void CutSceneDuringLevel::Start() {
    StartRoutine(Swithing());
    // The controls stay hidden: the level content brings them back when it wants them.
    if (gameManager::instance && gameManager::instance->Rcc_Hud)
        gameManager::instance->Rcc_Hud->SetActive(false);
}

Routine CutSceneDuringLevel::Swithing() {
    if (MissionController::instance) ++MissionController::instance->MissionNum;
    co_await WaitSeconds(3.0);
    if (gameManager::instance) gameManager::instance->FadingImg();
    co_await WaitSeconds(1.0);
    if (MissionController::instance) MissionController::instance->OnMissionStart();
}

GAME_REGISTER_COMPONENT(CutSceneDuringLevel) {
    t.Op("Swithing", &CutSceneDuringLevel::StartSwithing);
}
