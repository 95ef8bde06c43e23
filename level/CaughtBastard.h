// On the pursuing player object, which carries a trigger volume: fills the
// level's catch meter while the target ("Target" collider) stays within it,
// drains it while the target is out of reach, and reports the catch.
#pragma once
#include "core/Component.h"
#include "core/Routine.h"

class Image;

class CaughtBastard : public Behaviour {
public:
    float RangeTimer = 0.0f;  // meter value, 0 to 1

    void Start() override;
    void FixedUpdate() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    // One fill step, or the catch once the meter is full.
    void InRange();
    // The task advance one second after the catch.
    Routine waitForTaskUpdate();
    void StartWaitForTaskUpdate() { StartRoutine(waitForTaskUpdate()); }
    void OnReset();
    bool caught() const { return isOnce; }  // the HUD keeps the meter up only while a chase runs

private:
    friend struct CaughtBastardReflection;
    Ref<Image> CaughtFillImg;  // the level controller's meter
    bool IsInRange = false;    // a "Target" collider is inside the volume
    bool IsCaught = false;     // not read by the game
    bool isOnce = false;       // the catch has been reported
    Ref<GameObject> Target;    // not read by the game
};
