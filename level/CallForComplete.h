// Reports the level complete a set time after the component is enabled;
// every enabling starts a fresh wait.
#pragma once
#include "core/Component.h"
#include "core/Routine.h"

class CallForComplete : public Behaviour {
public:
    float Delay = 0.0f;  // seconds before completion is reported

    void OnEnable() override;
    Routine CallOfComplete();
    void StartCallOfComplete() { StartRoutine(CallOfComplete()); }
};
