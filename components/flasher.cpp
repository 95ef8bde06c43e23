// The flasher's pulse.
#include "components/flasher.h"

#include "core/Engine.h"
#include "core/MathUtil.h"
#include "core/Render.h"
#include "core/UI.h"

namespace {
const glm::vec4 kRed{1.0f, 0.0f, 0.0f, 1.0f};
const glm::vec4 kYellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
}  // namespace

float flasher::Phase(float t) const {
    return MathUtil::PingPong(t * speed, 1.0f);
}

void flasher::Update() {
    const float p = Phase(static_cast<float>(engine().Clock().time()));
    if (auto* sprite = GetComponent<SpriteRenderer>())
        sprite->material()->color = MathUtil::Lerp(col1, col2, p);
    if (auto* mesh = GetComponent<MeshRenderer>()) mesh->material()->color = MathUtil::Lerp(kRed, kYellow, p);
    if (auto* light = GetComponent<Light>()) light->color = MathUtil::Lerp(kRed, kYellow, p);
    if (auto* group = GetComponent<UIGroup>()) group->SetAlpha(MathUtil::Lerp(0.4f, 1.0f, p));
}

GAME_REGISTER_COMPONENT(flasher) {
    t.Field("speed", &flasher::speed).Field("col1", &flasher::col1).Field("col2", &flasher::col2);
}
