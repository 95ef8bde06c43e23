// Advances the level's task by itself, a set time after its object is first
// shown (a step that ends on its own, such as a short drive-by).
#pragma once
#include "core/Component.h"

class AutoTaskUpdate : public Behaviour {
public:
    float Delay = 0.0f;         // seconds before the advance
    bool IsOnce = false;        // the advance has been made
    bool IsPlayerHide = false;  // not read by the game
    Ref<GameObject> Player;     // not read by the game

    void Start() override;
    void TaskUpdater();

private:
    friend struct AutoTaskUpdateReflection;
    bool CheckUpdate = false;  // not read by the game
};
