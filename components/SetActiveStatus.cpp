// Delayed self activation.
#include "components/SetActiveStatus.h"

#include "core/FieldCodec.h"
#include "core/GameObject.h"

// Start hands the wait to a routine, which makes at most one SetActive call after Delay.
void SetActiveStatus::Start() {
    StartRoutine(OnStatusUpdate());
}

Routine SetActiveStatus::OnStatusUpdate() {
    co_await WaitSeconds(Delay);
    // SetActiveTrue wins when both flags are set; with neither, the object stays as it is.
    if (SetActiveTrue) {
        gameObject()->SetActive(true);
    } else if (SetActiveFalse) {
        gameObject()->SetActive(false);
    }
}

GAME_REGISTER_COMPONENT(SetActiveStatus) {
    t.Field("SetActiveTrue", &SetActiveStatus::SetActiveTrue)
        .Field("SetActiveFalse", &SetActiveStatus::SetActiveFalse)
        .Field("Delay", &SetActiveStatus::Delay);
}
