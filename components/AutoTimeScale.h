// Sets the game's time scale once, before its first frame.
#pragma once
#include "core/Component.h"

class AutoTimeScale : public Behaviour {
public:
    float TimeScale = 0.0f;
    void Start() override;
};
