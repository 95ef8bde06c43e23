// A blinking glow: once a second the first material's "_EmissionColor" is set from a
// triangle wave between green and black.
#pragma once
#include "core/Component.h"
#include "core/Render.h"

class Emission : public Behaviour {
public:
    Ref<MeshRenderer> ThisMesh;

    void Start() override;
    void OnEmission();
};
