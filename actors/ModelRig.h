// Gives a skinned model a rig of bone objects built from its own joints, so the IK solver
// bends exactly what is drawn (a driver's hands on the wheel, feet on the pedals).
#pragma once
#include <string>

#include "core/Component.h"

class ModelRig : public Behaviour {
public:
    // The model's clip whose first frame poses the bones (a driver sits).
    std::string pose = "Seated";
    // Turns the IK goals of the rider on this object to the pose's own hands and feet, so that
    // a goal only says where a hand or foot goes and the clip keeps how it is turned.
    bool turnGoals = true;

    void Awake() override;

private:
    void TurnGoalsToPose();
};
