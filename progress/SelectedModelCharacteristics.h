// One jet of the jet selection screen: where it stands for the store camera to aim at.
#pragma once
#include <glm/vec3.hpp>

struct SelectedModelCharacteristics {
    glm::vec3 itemPos{0.0f};
};
