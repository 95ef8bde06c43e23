// Sits on the fade overlay's fade state: leaving the state clears "IsFade",
// so the next fade request from the level plays the fade again.
#pragma once
#include "core/Animator.h"

class stateMachineBehavior : public StateMachineBehaviour {
public:
    void OnStateExit(Animator& animator, const StateInfo& stateInfo, int layerIndex) override;
};
