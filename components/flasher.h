// A self-running pulse: every frame it blends its object's sprite, mesh and light
// colours and the alpha of its UI group along a triangle wave.
#pragma once
#include <glm/vec4.hpp>

#include "core/Component.h"

class flasher : public Behaviour {
public:
    float speed = 1.0f;    // one full pulse every 2 / speed seconds
    glm::vec4 col1{1.0f};  // sprite colour at the wave's low point
    glm::vec4 col2{1.0f};  // sprite colour at its high point

    void Update() override;

    // Where the pulse stands at scaled time t: 0 at t = 0, 1 at t = 1 / speed, and back.
    float Phase(float t) const;
};
