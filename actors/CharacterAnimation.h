// Tells a character's animator how it moves, every frame: one of the booleans "Idle", "Walk",
// "Run" and "Jump" is true, from its character controller's speed and footing, so the states
// they lead to play the matching clips of its model.
#pragma once
#include "core/Component.h"
#include "core/Ref.h"

class CharacterController;

class CharacterAnimation : public Behaviour {
public:
    Ref<CharacterController> character;  // whose movement is shown; the animator is on this object
    float walkSpeed = 0.3f;              // ground speed (units per second) from which it walks
    float runSpeed = 3.5f;               // and from which it runs

    void Update() override;
};
