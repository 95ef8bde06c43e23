// One vehicle of the store: its ratings, its price and where it stands in the garage.
#pragma once
#include <glm/vec3.hpp>

struct ModelCharacteristics {
    float EngineRPM = 0.0f;  // 0 to 100, bar 0
    float Speed = 0.0f;      // 0 to 100, bar 1
    float Stability = 0.0f;  // 0 to 100, bar 2
    float Brakes = 0.0f;     // shown on no bar
    int Price = 0;
    glm::vec3 itemPos{0.0f};  // world position; the store camera aims at it
};
