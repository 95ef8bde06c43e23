// Switches its own object on or off once, a delay of scaled time after it starts.
#pragma once
#include "core/Component.h"
#include "core/Routine.h"

class SetActiveStatus : public Behaviour {
public:
    bool SetActiveTrue = false;
    bool SetActiveFalse = false;
    float Delay = 0.0f;

    void Start() override;
    Routine OnStatusUpdate();
};
