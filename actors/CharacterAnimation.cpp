// Picking the moving character's clip from its speed and footing.
#include "actors/CharacterAnimation.h"

#include <glm/geometric.hpp>

#include "core/Animator.h"
#include "core/CharacterController.h"
#include "core/FieldCodec.h"

// Sorts the controller's motion into airborne, run, walk or idle, each test excluding the earlier
// ones, and leaves the animator's flags alone when either component is missing.
void CharacterAnimation::Update() {
    Animator* animator = GetComponent<Animator>();
    const CharacterController* mover = character.Get();
    if (!animator || !mover) return;
    const glm::vec3 v = mover->velocity();
    // Only horizontal speed counts, so vertical motion cannot trigger a walk or run.
    const float ground = glm::length(glm::vec2(v.x, v.z));
    const bool airborne = !mover->isGrounded();
    const bool run = !airborne && ground >= runSpeed;
    // With the default thresholds, 4.0 runs, 2.0 walks and 0.2 idles.
    const bool walk = !airborne && !run && ground >= walkSpeed;
    animator->SetBool("Jump", airborne);
    animator->SetBool("Run", run);
    animator->SetBool("Walk", walk);
    animator->SetBool("Idle", !airborne && !run && !walk);
}

GAME_REGISTER_COMPONENT(CharacterAnimation) {
    t.Field("character", &CharacterAnimation::character)
        .Field("walkSpeed", &CharacterAnimation::walkSpeed)
        .Field("runSpeed", &CharacterAnimation::runSpeed);
}
