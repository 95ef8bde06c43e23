// HitShake: a scrape along a wall closes slowly along the contact and barely shakes; a head-on
// hit does.
#include "components/HitShake.h"

#include <algorithm>

#include "components/CameraShake.h"
#include "core/Collider.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"

// Turns a collision into a shake strength and passes a strength above 0 to CameraShake. Strength
// measures the relative velocity along the contact normal; with minHit 2 and hardHit 12, closing
// at 6 m/s gives 0.5 and at 1 m/s gives 0.
float HitShake::Strength(const Collision& collision, float minHit, float hardHit) {
    const glm::vec3 normal = collision.contact.normal;
    // A zero normal has no direction to measure along, so the full speed counts instead.
    const float closing = glm::length(normal) > 0.5f ? std::abs(glm::dot(collision.relativeVelocity, normal))
                                                     : glm::length(collision.relativeVelocity);
    if (closing < minHit) return 0.0f;
    return std::clamp(closing / std::max(0.1f, hardHit), 0.0f, 1.0f);
}

void HitShake::OnCollisionEnter(const Collision& collision) {
    if (const float strength = Strength(collision, minHit, hardHit); strength > 0.0f)
        CameraShake::AtMainCamera(engine(), strength);
}

GAME_REGISTER_COMPONENT(HitShake) {
    t.Field("hardHit", &HitShake::hardHit).Field("minHit", &HitShake::minHit);
}
