// Delayed deactivation of a list of objects.
#include "components/AutoDeActiveObjects.h"

#include "core/FieldCodec.h"
#include "core/GameObject.h"

void AutoDeActiveObjects::Start() {
    StartRoutine(waiting());
}

Routine AutoDeActiveObjects::waiting() {
    co_await WaitSeconds(Delay);
    // The list may hold this component's own object: switching it off ends this routine
    // once the step returns, and the objects after it are still switched off in this pass.
    for (auto& object : ObjectsToActive)
        if (object) object->SetActive(false);
}

GAME_REGISTER_COMPONENT(AutoDeActiveObjects) {
    t.Field("ObjectsToActive", &AutoDeActiveObjects::ObjectsToActive)
        .Field("Delay", &AutoDeActiveObjects::Delay);
}
