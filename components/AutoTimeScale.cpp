// The global time scale from scene data.
#include "components/AutoTimeScale.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"

void AutoTimeScale::Start() {
    engine().Clock().SetTimeScale(TimeScale);
}

GAME_REGISTER_COMPONENT(AutoTimeScale) {
    t.Field("TimeScale", &AutoTimeScale::TimeScale);
}
