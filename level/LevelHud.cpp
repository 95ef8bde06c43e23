// Following the level for the HUD.
#include "level/LevelHud.h"

#include "ads/ServerIconAD.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/TextTable.h"
#include "core/UI.h"
#include "level/CaughtBastard.h"
#include "level/TaskController.h"
#include "level/gameManager.h"

std::string LevelHud::ObjectiveKey(int levelNumber, int taskNumber) {
    return "objective." + std::to_string(levelNumber) + "." + std::to_string(taskNumber);
}

void LevelHud::Start() {
    for (CaughtBastard* c : engine().FindObjectsOfType<CaughtBastard>(true)) pursuers_.emplace_back(c);
    ServerIconAD* promo = ServerIconAD::serverAdInstance.Get();
    if (GameObject* button = promo ? promo->moreGamesButton.Get() : nullptr; button && button->activeSelf()) {
        button->SetActive(false);
        hidMoreGames_ = true;
    }
}

void LevelHud::OnDestroy() {
    ServerIconAD* promo = ServerIconAD::serverAdInstance.Get();
    if (GameObject* button = promo ? promo->moreGamesButton.Get() : nullptr; button && hidMoreGames_)
        button->SetActive(true);
    hidMoreGames_ = false;
}

void LevelHud::LateUpdate() {
    gameManager* gm = gameManager::instance.Get();
    if (!gm) return;
    if (Text* line = objective.Get()) {
        const TaskController* tasks = TaskController::instance.Get();
        const int task = tasks ? std::max(tasks->CurrentTaskNumber, 1) : 1;
        if (task != shownTask_ || gm->LevelNumber != shownLevel_) {
            shownTask_ = task;
            shownLevel_ = gm->LevelNumber;
            const std::string key = ObjectiveKey(gm->LevelNumber + 1, task);
            const TextTable& table = TextTable::Of(engine());
            line->text = table.Has(key) ? table.Get(key) : std::string();
        }
    }
    if (Image* plate = timePlate.Get()) {
        const bool timed = gm->LevelNumber >= 0 &&
                           gm->LevelNumber < static_cast<int>(gm->AllLevelsData.size()) &&
                           gm->AllLevelsData[static_cast<size_t>(gm->LevelNumber)].IfLevelConsistTime;
        plate->color = timed && gm->gameTime <= lowTime ? lowTimeColor : plateColor;
    }
    if (GameObject* frame = mapFrame.Get(); frame && map) {
        if (frame->activeSelf() != map->activeSelf()) frame->SetActive(map->activeSelf());
    }
    if (GameObject* meter = catchMeter.Get()) {
        // A chase runs while a pursuer of the level is in play and has not caught its target.
        bool chasing = false;
        for (const Ref<CaughtBastard>& c : pursuers_)
            chasing = chasing || (c && c->isActiveAndEnabled() && !c->caught());
        if (meter->activeSelf() != chasing) meter->SetActive(chasing);
    }
}

GAME_REGISTER_COMPONENT(LevelHud) {
    t.Field("objective", &LevelHud::objective)
        .Field("timePlate", &LevelHud::timePlate)
        .Field("catchMeter", &LevelHud::catchMeter)
        .Field("map", &LevelHud::map)
        .Field("mapFrame", &LevelHud::mapFrame)
        .Field("lowTime", &LevelHud::lowTime)
        .Field("plateColor", &LevelHud::plateColor)
        .Field("lowTimeColor", &LevelHud::lowTimeColor);
}
