// On the player's vehicle: reports parking in a marked spot, driving into a
// forbidden zone, and collisions (one hit at most every 2 seconds).
#pragma once
#include <string>

#include "core/Component.h"
#include "core/Routine.h"

class CheckTriggers : public Behaviour {
public:
    Ref<GameObject> JetBlastEffect;  // not read by the game
    bool IsOnce = false;             // a parking spot has been reached: parking is reported once

    void OnTriggerEnter(Collider& col) override;
    void OnCollisionEnter(const Collision& collision) override;
    // The 2-second guard after a counted hit.
    Routine Collide();
    void StartCollide() { StartRoutine(Collide()); }

private:
    friend struct CheckTriggersReflection;
    // The tag is taken by value: the volume may be gone by the end of the wait.
    Routine Entered(std::string tag);

    bool IsCollide = false;  // a hit was counted less than 2 seconds ago
};
