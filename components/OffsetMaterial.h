// A scrolling texture: the mesh's first material moves up by 0.01 of its height every physics step.
#pragma once
#include <memory>

#include "core/Component.h"
#include "core/Render.h"

class OffsetMaterial : public Behaviour {
public:
    std::shared_ptr<Material> material;
    float ofset = 0.0f;

    void Start() override;
    void FixedUpdate() override;
};
