// The fade overlay's state-exit component.
#include "actors/stateMachineBehavior.h"

void stateMachineBehavior::OnStateExit(Animator& animator, const StateInfo&, int) {
    animator.SetBool("IsFade", false);
}

GAME_REGISTER_STATE_BEHAVIOUR(stateMachineBehavior) {}
