// A cut-scene inside a level: when its object is first shown it takes the
// driving controls away and, after 3 seconds, a fade and 1 more second,
// switches the mission controller to its next mission object.
#pragma once
#include "core/Component.h"
#include "core/Routine.h"

class CutSceneDuringLevel : public Behaviour {
public:
    void Start() override;
    Routine Swithing();
    void StartSwithing() { StartRoutine(Swithing()); }
};
