// Emission sampled once a second, so the glow alternates between nearly black and nearly green.
#include "components/Emission.h"

#include "components/EffectColors.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/MathUtil.h"

void Emission::Start() {
    ThisMesh = GetComponent<MeshRenderer>();
    InvokeRepeating("OnEmission", 1.0f, 1.0f);
}

void Emission::OnEmission() {
    if (!ThisMesh) return;
    const float p = MathUtil::PingPong(static_cast<float>(engine().Clock().time()), 1.0f);
    ThisMesh->material()->SetColor("_EmissionColor",
                                   MathUtil::Lerp(EffectColors::Green, EffectColors::Black, p));
}

GAME_REGISTER_COMPONENT(Emission) {
    t.Field("ThisMesh", &Emission::ThisMesh).Op("OnEmission", &Emission::OnEmission);
}
