// Reports the level complete a set time after its object is first shown,
// muting the sound and taking the pointer cameras and the minimap away at once.
#pragma once
#include "core/Component.h"
#include "core/Routine.h"

class AutoLevelComplete : public Behaviour {
public:
    float Delay = 0.0f;  // seconds before completion is reported

    void Start() override;
    Routine WaitForComplete();
    void StartWaitForComplete() { StartRoutine(WaitForComplete()); }
};
