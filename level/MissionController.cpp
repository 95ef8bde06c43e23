// Mission objects switched in turn.
#include "level/MissionController.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Log.h"
#include "core/Transform.h"

Ref<MissionController> MissionController::instance;

void MissionController::Start() {
    if (!instance) instance = this;
    Missions.clear();
    for (int i = 0; i < transform()->childCount(); ++i)
        Missions.emplace_back(transform()->GetChild(i)->gameObject());
}

void MissionController::OnMissionStart() {
    // A switch needs a mission before and one at MissionNum: a cut-scene more than the
    // level has missions for must not index outside the list.
    if (MissionNum < 1 || MissionNum >= static_cast<int>(Missions.size())) {
        Log::Info("mission " + std::to_string(MissionNum) +
                  " has no mission object before it or is past the last of " +
                  std::to_string(Missions.size()) + "; nothing is switched");
        return;
    }
    if (auto& previous = Missions[static_cast<size_t>(MissionNum - 1)]) previous->SetActive(false);
    if (auto& next = Missions[static_cast<size_t>(MissionNum)]) next->SetActive(true);
}

GAME_REGISTER_COMPONENT(MissionController) {
    t.Static("instance", &MissionController::instance)
        .Field("Missions", &MissionController::Missions)
        .Field("MissionNum", &MissionController::MissionNum)
        .Op("OnMissionStart", &MissionController::OnMissionStart);
}
GAME_STATIC_RESET([] { MissionController::instance = nullptr; });
