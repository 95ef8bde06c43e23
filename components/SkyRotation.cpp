// The sky angle is not wrapped: it keeps growing, as the sky material takes any angle.
#include "components/SkyRotation.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Render.h"

void SkyRotation::FixedUpdate() {
    x += offsetSpeed * engine().Clock().deltaTime();
    if (auto& sky = RenderSettings::Of(engine()).skybox) sky->SetFloat("_Rotation", x);
}

GAME_REGISTER_COMPONENT(SkyRotation) {
    t.Field("x", &SkyRotation::x).Field("offsetSpeed", &SkyRotation::offsetSpeed);
}
