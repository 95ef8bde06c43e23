// Switches a list of objects on once, a delay of scaled time after it starts; on an
// object named "Mission" it also turns the scene's distance fog on at once.
#pragma once
#include <vector>

#include "core/Component.h"
#include "core/Routine.h"

class AutoActiveObjects : public Behaviour {
public:
    std::vector<Ref<GameObject>> ObjectsToActive;
    float Delay = 0.0f;

    void Start() override;
    Routine waiting();
};
