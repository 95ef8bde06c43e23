// A pulsing colour or transparency: sprite, mesh and light colours and a UI group's
// alpha follow a triangle wave of scaled time.
#pragma once
#include <glm/vec4.hpp>

#include "core/Component.h"

class flasher : public Behaviour {
public:
    float speed = 0.0f;
    glm::vec4 col1{0.0f};
    glm::vec4 col2{0.0f};

    void Update() override;
};
