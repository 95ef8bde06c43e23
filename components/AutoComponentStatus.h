// Enables and/or disables its object's animation controller once, after a delay.
#pragma once
#include "core/Component.h"
#include "core/Routine.h"

class AutoComponentStatus : public Behaviour {
public:
    float delay = 0.0f;
    bool DoActive = false;
    bool DoDeactive = false;

    void Start() override;
    Routine waitForDelay();
};
