// The smooth look-at turn.
#include "actors/SmoothLookAt.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/MathUtil.h"
#include "core/Transform.h"

// Turns the object toward the target each frame, handing TurnToward deltaTime times 10 as its
// step: 0.2 at 50 frames a second. Without a target the rotation is left alone.
void SmoothLookAt::Update() {
    if (!target) return;
    Transform* self = transform();
    self->SetRotation(MathUtil::TurnToward(self->rotation(), self->position(),
                                           target->transform()->position(),
                                           engine().Clock().deltaTime() * kTurnRate));
}

GAME_REGISTER_COMPONENT(SmoothLookAt) {
    t.Field("Distance", &SmoothLookAt::Distance)
        .Field("target", &SmoothLookAt::target)
        .Field("timeAIattack", &SmoothLookAt::timeAIattack);
}
