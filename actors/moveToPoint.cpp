// The one-way waypoint mover, stepped with physics.
#include "actors/moveToPoint.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Transform.h"

// Steps along its own forward axis in each physics update while TurnToward swings that axis to the
// current waypoint, which makes the path curve. Coming within Stop of a waypoint moves Index on;
// at the last one the component is switched off. OnDisable clears isReached but not Index, which
// only Start sets back to the beginning.
void moveToPoint::Start() {
    Anim = gameObject()->GetComponentInChildren<Animator>();
    ThisTransform = transform();
    Index = 0;
    isReached = false;
}

void moveToPoint::OnDisable() {
    isReached = false;
}

void moveToPoint::FixedUpdate() {
    const int count = static_cast<int>(WayPoint.size());
    if (count == 0 || !ThisTransform) return;
    if (Index < 0 || Index >= count) return;
    GameObject* target = WayPoint[static_cast<size_t>(Index)].Get();
    if (!target) return;
    Transform* self = ThisTransform.Get();
    const float dt = engine().Clock().deltaTime();
    const float w = MathUtil::Distance(self->position(), target->transform()->position());
    if (w < Stop) {
        if (isReached) return;
        if (Index < count - 1) {
            ++Index;
        } else {
            // Set before the switch-off, since OnDisable clears it; set afterwards, it would hold
            // the mover still once enabled again.
            isReached = true;
            Log::Info("WayPoint Reached");
            Log::Info("Closing");
            if (auto* first = GetComponent<moveToPoint>()) first->SetEnabled(false);
            return;
        }
    } else {
        if (isReached) return;
        self->SetPosition(MathUtil::MoveForward(self->position(), self->rotation(), speed, dt));
    }
    // Looked up again because Index may have just moved on: after reaching waypoint 1, target is
    // still 1 but aim is 2. That step only turns; the next one drives.
    GameObject* aim = WayPoint[static_cast<size_t>(Index)].Get();
    if (!aim) return;
    self->SetRotation(MathUtil::TurnToward(self->rotation(), self->position(), aim->transform()->position(),
                                           dt * kTurnRate));
}

GAME_REGISTER_COMPONENT(moveToPoint) {
    t.Field("WayPoint", &moveToPoint::WayPoint)
        .Field("Index", &moveToPoint::Index)
        .Field("Stop", &moveToPoint::Stop)
        .Field("speed", &moveToPoint::speed)
        .Field("ThisTransform", &moveToPoint::ThisTransform)
        .Field("Rotaionspeed", &moveToPoint::Rotaionspeed)
        .Field("isReached", &moveToPoint::isReached)
        .Field("Anim", &moveToPoint::Anim);
}
