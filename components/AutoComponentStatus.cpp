// Delayed switch of the object's animation controller.
#include "components/AutoComponentStatus.h"

#include "core/Animator.h"
#include "core/FieldCodec.h"

// Start hands the work to one routine, which waits and then applies the two flags in turn.
void AutoComponentStatus::Start() {
    StartRoutine(waitForDelay());
}

Routine AutoComponentStatus::waitForDelay() {
    co_await WaitSeconds(delay);
    // Looked up after the wait, so the animator present at that moment counts.
    Animator* animator = GetComponent<Animator>();
    if (!animator) co_return;
    if (DoActive) animator->SetEnabled(true);
    // With both flags set this runs last, so the animator ends disabled.
    if (DoDeactive) animator->SetEnabled(false);
}

GAME_REGISTER_COMPONENT(AutoComponentStatus) {
    t.Field("delay", &AutoComponentStatus::delay)
        .Field("DoActive", &AutoComponentStatus::DoActive)
        .Field("DoDeactive", &AutoComponentStatus::DoDeactive);
}
