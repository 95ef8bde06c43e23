// The spin, bob and pulse of a prop.
#include "actors/AnimationScript.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/MathUtil.h"
#include "core/Transform.h"

void AnimationScript::FixedUpdate() {
    if (!isAnimated) return;
    const float dt = engine().Clock().deltaTime();
    if (isRotating) Spin(dt);
    if (isFloating) Bob(dt);
    if (isScaling) Pulse(dt);
}

void AnimationScript::Spin(float dt) {
    transform()->Rotate(rotationAngle * rotationSpeed * dt);
}

void AnimationScript::Bob(float dt) {
    floatTimer += dt;
    // A fixed distance per physics step: a faster step rate bobs further per second.
    transform()->Translate(glm::vec3(0.0f, floatSpeed, 0.0f));
    if (floatTimer >= floatRate) {
        // The sign flips only on every second phase change, so the prop swings about
        // its starting height after the first, half-length rise.
        if (goingUp) {
            goingUp = false;
            floatTimer = 0.0f;
            floatSpeed = -floatSpeed;
        } else {
            goingUp = true;
            floatTimer = 0.0f;
        }
    }
}

void AnimationScript::Pulse(float dt) {
    scaleTimer += dt;
    Transform* self = transform();
    self->SetLocalScale(
        MathUtil::Lerp(self->localScale(), scalingUp ? endScale : startScale, scaleSpeed * dt));
    if (scaleTimer >= scaleRate) {
        scaleTimer = 0.0f;
        scalingUp = !scalingUp;
    }
}

GAME_REGISTER_COMPONENT(AnimationScript) {
    t.Field("isAnimated", &AnimationScript::isAnimated)
        .Field("isRotating", &AnimationScript::isRotating)
        .Field("isFloating", &AnimationScript::isFloating)
        .Field("isScaling", &AnimationScript::isScaling)
        .Field("rotationAngle", &AnimationScript::rotationAngle)
        .Field("rotationSpeed", &AnimationScript::rotationSpeed)
        .Field("floatSpeed", &AnimationScript::floatSpeed)
        .Field("goingUp", &AnimationScript::goingUp)
        .Field("floatRate", &AnimationScript::floatRate)
        .Field("floatTimer", &AnimationScript::floatTimer)
        .Field("startScale", &AnimationScript::startScale)
        .Field("endScale", &AnimationScript::endScale)
        .Field("scalingUp", &AnimationScript::scalingUp)
        .Field("scaleSpeed", &AnimationScript::scaleSpeed)
        .Field("scaleRate", &AnimationScript::scaleRate)
        .Field("scaleTimer", &AnimationScript::scaleTimer);
}
