// The fade overlay's state-exit component.
#include "actors/stateMachineBehavior.h"

#include "core/TypeRegistry.h"

// Clears the animator's IsFade flag whenever the state carrying this behaviour is left, on
// whichever layer.
void stateMachineBehavior::OnStateExit(Animator& animator, const StateInfo&, int) {
    animator.SetBool("IsFade", false);
}

GAME_REGISTER_STATE_BEHAVIOUR(stateMachineBehavior) {}
