// The tag-seeking turret turn.
#include "actors/AILook.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/MathUtil.h"
#include "core/Transform.h"

// Has two phases that meet in target: while it is empty, a physics step only runs Search, and once
// it is set, each step turns this object toward it by an amount scaled with the step's length. A
// find therefore takes effect on the next step, and nothing here looks for a nearer object later.
void AILook::FixedUpdate() {
    if (!target) {
        Search();
        return;
    }
    Transform* self = transform();
    self->SetRotation(MathUtil::TurnToward(self->rotation(), self->position(),
                                           target->transform()->position(),
                                           engine().Clock().deltaTime() * kTurnRate));
}

void AILook::Search() {
    const glm::vec3 here = transform()->position();
    for (const std::string& tag : TargetTag) {
        const auto found = engine().FindGameObjectsWithTag(tag);
        if (found.empty()) continue;
        // Each tag starts afresh: the last listed tag with any objects wins.
        float best = 2147483648.0f;
        for (GameObject* candidate : found) {
            const float d = MathUtil::Distance(candidate->transform()->position(), here);
            // The strict comparison keeps the first of two equally near objects, in the order the
            // engine returned them.
            if (d < best) {
                target = candidate;
                timeAIattack = static_cast<float>(engine().Clock().time());
                best = d;
            }
        }
    }
}

GAME_REGISTER_COMPONENT(AILook) {
    t.Field("TargetTag", &AILook::TargetTag)
        .Field("target", &AILook::target)
        .Field("timeAIattack", &AILook::timeAIattack);
}
