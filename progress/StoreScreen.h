// What the three store screens share: showing an authored object when it is there, and
// the store camera's glide toward the item on show.
#pragma once
#include <glm/vec3.hpp>

#include "core/GameObject.h"
#include "core/MathUtil.h"
#include "core/Ref.h"
#include "core/Render.h"
#include "core/Transform.h"

namespace StoreScreen {
inline void Show(const Ref<GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

// The camera stands 15 units back along its own view from the item, lifted by the
// offset, and closes on that point by dt x 5 of the way each frame.
inline void GlideCamera(Camera* camera, const glm::vec3& itemPos, const glm::vec3& offset, float dt) {
    if (!camera) return;
    Transform* placement = camera->transform();
    const glm::vec3 target = itemPos - placement->forward() * 15.0f + offset;
    placement->SetPosition(MathUtil::Lerp(placement->position(), target, dt * 5.0f));
}
}  // namespace StoreScreen
