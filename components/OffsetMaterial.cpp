// Texture scrolling per physics step, independent of the step's length.
#include "components/OffsetMaterial.h"

#include "core/FieldCodec.h"

void OffsetMaterial::Start() {
    if (auto* mesh = GetComponent<MeshRenderer>()) material = mesh->material();
}

void OffsetMaterial::FixedUpdate() {
    ofset += 0.01f;
    if (material) material->mainTextureOffset = glm::vec2(0.0f, ofset);
}

GAME_REGISTER_COMPONENT(OffsetMaterial) {
    t.Field("ofset", &OffsetMaterial::ofset);
}
