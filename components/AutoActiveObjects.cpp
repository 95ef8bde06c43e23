// Delayed activation of a list of objects.
#include "components/AutoActiveObjects.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Render.h"

// Start sets the fog before launching the routine, so fog does not wait for Delay; the listed
// objects then come on together in one step.
void AutoActiveObjects::Start() {
    if (gameObject()->name == "Mission") RenderSettings::Of(engine()).fog = true;
    StartRoutine(waiting());
}

Routine AutoActiveObjects::waiting() {
    co_await WaitSeconds(Delay);
    // Empty references are skipped, so the rest still come on.
    for (auto& object : ObjectsToActive)
        if (object) object->SetActive(true);
}

GAME_REGISTER_COMPONENT(AutoActiveObjects) {
    t.Field("ObjectsToActive", &AutoActiveObjects::ObjectsToActive).Field("Delay", &AutoActiveObjects::Delay);
}
