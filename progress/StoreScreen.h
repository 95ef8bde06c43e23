// What the three store screens share: showing an authored object when it is there, and
// the store camera's glide toward the item on show.
#pragma once
#include <glm/vec3.hpp>
#include <string>

#include "core/Engine.h"
#include "core/GameObject.h"
#include "core/IPreferences.h"
#include "core/MathUtil.h"
#include "core/Ref.h"
#include "core/Render.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "saved/SaveKeys.h"

namespace StoreScreen {
inline void Show(const Ref<GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

// Ownership is shared by all three stores: "BuyItem_" + index.
inline bool Owned(const Component& store, int index) {
    return store.engine().Prefs().GetInt(SaveKeys::BuyItem(index)) == 1;
}

// The play button the stores keep hidden.
inline void HidePlay(const Ref<Button>& play) {
    if (play) play->gameObject()->SetActive(false);
}

// A store whose item count disagrees with its list would index past the list.
inline std::string CountMismatch(int items, size_t listed, const char* what) {
    if (items == static_cast<int>(listed)) return {};
    return "Items is " + std::to_string(items) + " but ModelSpecs lists " + std::to_string(listed) + " " +
           what;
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
