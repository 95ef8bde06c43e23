// The flasher's four effects, each only where the object carries that component.
#include "components/flasher.h"

#include "components/EffectColors.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/MathUtil.h"
#include "core/Render.h"
#include "core/UI.h"

// Turns the engine clock into one wave between 0 and 1 and blends each component found on the
// object by it. Nothing is kept between frames, so flashers of equal speed pulse together.
void flasher::Update() {
    const float p = MathUtil::PingPong(static_cast<float>(engine().Clock().time()) * speed, 1.0f);
    if (auto* sprite = GetComponent<SpriteRenderer>())
        sprite->material()->color = MathUtil::Lerp(col1, col2, p);
    // Mesh and light blend between fixed colours; col1 and col2 reach the sprite alone.
    if (auto* mesh = GetComponent<MeshRenderer>())
        mesh->material()->color = MathUtil::Lerp(EffectColors::Red, EffectColors::Yellow, p);
    if (auto* light = GetComponent<Light>())
        light->color = MathUtil::Lerp(EffectColors::Red, EffectColors::Yellow, p);
    if (auto* group = GetComponent<UIGroup>()) group->SetAlpha(MathUtil::Lerp(0.4f, 1.0f, p));
}

GAME_REGISTER_COMPONENT(flasher) {
    t.Field("speed", &flasher::speed).Field("col1", &flasher::col1).Field("col2", &flasher::col2);
}
