// The mission sequence of a level: the controller's children are mission
// objects, switched from one to the next by the level's cut-scenes.
#pragma once
#include <vector>

#include "core/Component.h"

class MissionController : public Behaviour {
public:
    static Ref<MissionController> instance;
    std::vector<Ref<GameObject>> Missions;  // the controller's own children, in child order
    int MissionNum = 0;                     // 0-based: the mission shown, or about to be shown

    void Start() override;
    // Hides the previous mission object and shows the one MissionNum names.
    void OnMissionStart();
};
