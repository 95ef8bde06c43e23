// CameraShake: the jolt is a few sines at unrelated rates, so it reads as a shake and not a
// wobble, and it is the same on every run.
#include "components/CameraShake.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/GameObject.h"
#include "core/Render.h"
#include "core/Transform.h"

// LateUpdate adds an offset and roll to the transform and remembers them; Update or OnDisable
// takes the same amounts off, so jolts do not pile up in the camera's placement. A new jolt
// replaces the running one unless it is weaker than what remains of it.
void CameraShake::Shake(float strength) {
    strength = std::clamp(strength, 0.0f, 1.0f);
    if (strength <= 0.0f || strength < Strength()) return;
    strength_ = strength;
    left_ = duration * (0.5f + 0.5f * strength);
}

float CameraShake::Strength() const {
    const float full = duration * (0.5f + 0.5f * strength_);
    return left_ > 0.0f && full > 0.0f ? strength_ * (left_ / full) : 0.0f;
}

void CameraShake::AtMainCamera(Engine& engine, float strength) {
    if (Camera* camera = Camera::MainOf(engine))
        if (auto* shake = camera->gameObject()->GetComponent<CameraShake>()) shake->Shake(strength);
}

void CameraShake::TakeOffsetOff() {
    if (!applied_) return;
    Transform* t = transform();
    t->SetPosition(t->position() - offset_);
    // The opposite roll, multiplied on the same side, cancels the one LateUpdate applied last.
    t->SetRotation(t->rotation() * glm::angleAxis(glm::radians(-roll_), glm::vec3(0.0f, 0.0f, 1.0f)));
    applied_ = false;
}

void CameraShake::Update() {
    TakeOffsetOff();
}

void CameraShake::OnDisable() {
    TakeOffsetOff();
    // Ends the jolt, so enabling the component again does not resume it.
    left_ = 0.0f;
}

void CameraShake::LateUpdate() {
    const float dt = engine().Clock().deltaTime();
    const float now = Strength();
    if (now <= 0.0f) return;
    left_ = std::max(0.0f, left_ - dt);
    phase_ += dt;
    const float p = phase_ * 6.2831853f;
    const float amount = now * now;  // eases out: a sharp jolt that settles softly
    // The x sines sum to at most 1.5, so the division by 1.5 keeps x within maxOffset * amount.
    offset_ = glm::vec3(std::sin(p * 17.0f) + 0.5f * std::sin(p * 41.0f), std::sin(p * 23.0f + 1.3f),
                        0.5f * std::sin(p * 29.0f + 2.1f)) *
              (maxOffset * amount / 1.5f);
    roll_ = std::sin(p * 13.0f + 0.7f) * maxRoll * amount;
    Transform* t = transform();
    t->SetPosition(t->position() + offset_);
    t->SetRotation(t->rotation() * glm::angleAxis(glm::radians(roll_), glm::vec3(0.0f, 0.0f, 1.0f)));
    applied_ = true;
}

GAME_REGISTER_COMPONENT(CameraShake) {
    t.Field("maxOffset", &CameraShake::maxOffset)
        .Field("maxRoll", &CameraShake::maxRoll)
        .Field("duration", &CameraShake::duration)
        .Op("Shake", &CameraShake::Shake);
}
