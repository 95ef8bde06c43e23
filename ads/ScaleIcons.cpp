// Icon sizing against the main camera.
#include "ads/ScaleIcons.h"

#include "core/Engine.h"
#include "core/Render.h"
#include "core/Transform.h"
#include "core/TypeRegistry.h"

// Scales the object to 180 times the main camera's orthographic size on x and y (a size of 5 gives
// 900), then moves only its x to the screen's origin; without a camera nothing changes.
void ScaleIcons::OnEnable() {
    Camera* camera = Camera::MainOf(engine());
    if (!camera) return;
    const float s = camera->orthographicSize;
    Transform& t = *gameObject()->transform();
    t.SetLocalScale(glm::vec3(180.0f * s, 180.0f * s, 1.0f));
    const glm::vec3 corner = camera->ScreenToWorldPoint(glm::vec3(0.0f));
    glm::vec3 p = t.position();
    p.x = corner.x;
    t.SetPosition(p);
}

GAME_REGISTER_COMPONENT(ScaleIcons) {}
