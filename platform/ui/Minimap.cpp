// Minimap follow.
#include "platform/ui/Minimap.h"

#include <algorithm>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/MathUtil.h"
#include "core/Transform.h"

// Places the map straight above its target and turns it to face down, taking just the target's yaw
// so its pitch and roll never tilt the view. Without a target it stays put.
void Minimap::LateUpdate() {
    Transform* t = target.Get();
    if (!t) return;
    transform()->SetPosition(t->position() + glm::vec3(0.0f, height, 0.0f));
    const float yaw = rotateWithTarget ? t->eulerAngles().y : 0.0f;
    transform()->SetRotation(MathUtil::QuatFromEuler({90.0f, yaw, 0.0f}));
}

// A parent 1080 high gives a side of 324; one 400 high would give 120, so 160 applies.
UIRect Minimap::DefaultRect(const UIRect& parent) {
    const float side = std::max(160.0f, parent.size().y * 0.3f), margin = 20.0f;
    return {{parent.max.x - margin - side, parent.max.y - margin - side},
            {parent.max.x - margin, parent.max.y - margin}};
}

GAME_REGISTER_COMPONENT(Minimap) {
    t.Field("target", &Minimap::target)
        .Field("height", &Minimap::height)
        .Field("rotateWithTarget", &Minimap::rotateWithTarget);
}
