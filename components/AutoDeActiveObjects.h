// Switches a list of objects off once, a delay of scaled time after it starts.
#pragma once
#include <vector>

#include "core/Component.h"
#include "core/Routine.h"

class AutoDeActiveObjects : public Behaviour {
public:
    std::vector<Ref<GameObject>> ObjectsToActive;
    float Delay = 0.0f;

    void Start() override;
    Routine waiting();
};
