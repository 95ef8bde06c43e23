// A short shake of the camera it sits on: a hit jolts the view and the jolt dies away. It sits
// after the camera's follow script and takes its offset off again before the next frame's
// follow, so the camera never drifts from where its rig puts it.
#pragma once
#include <glm/vec3.hpp>

#include "core/Component.h"

class CameraShake : public Behaviour {
public:
    float maxOffset = 0.35f;  // metres at a full-strength shake
    float maxRoll = 2.5f;     // degrees at a full-strength shake
    float duration = 0.45f;   // seconds a full-strength shake lasts

    // 0..1; a harder shake over a weaker one takes over, a weaker one does not cut it short.
    void Shake(float strength);
    float Strength() const;  // what is left of the current shake, 0..1
    // Shakes the camera of the scene's main camera, when it carries a shake.
    static void AtMainCamera(Engine& engine, float strength);

    void Update() override;
    void LateUpdate() override;
    void OnDisable() override;

private:
    void TakeOffsetOff();
    float left_ = 0.0f;      // seconds of shake left
    float strength_ = 0.0f;  // of the shake under way
    float phase_ = 0.0f;
    bool applied_ = false;
    glm::vec3 offset_{0.0f};
    float roll_ = 0.0f;
};
