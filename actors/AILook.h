// Keeps turning toward the nearest object of its target tags; searches the
// scene by tag every physics step until it has a target.
#pragma once
#include <string>
#include <vector>

#include "core/Component.h"

class AILook : public Behaviour {
public:
    std::vector<std::string> TargetTag{"Enemy"};
    Ref<GameObject> target;
    float timeAIattack = 0.0f;

    static constexpr float kTurnRate = 3.0f;

    void FixedUpdate() override;

private:
    void Search();
};
