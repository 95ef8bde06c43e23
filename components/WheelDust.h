// Dust and tyre smoke from wheels that slide: a small pool of soft puffs that leave the wheel,
// rise, swell and fade; a puff is reused once it has faded, so a long slide costs no more.
#pragma once
#include <memory>
#include <vector>

#include "core/Component.h"
#include "core/Render.h"

class VehicleController;

class WheelDust : public Behaviour {
public:
    int maxPuffs = 24;
    float slipToPuff = 0.35f;      // wheel slip from which a wheel smokes
    float puffsPerSecond = 30.0f;  // per sliding wheel, at full slip
    float lifetime = 0.9f;         // seconds from a puff's start to its fading out
    float startSize = 0.35f;       // metres across
    float endSize = 1.6f;
    float rise = 0.6f;  // metres per second upward
    glm::vec4 color{0.72f, 0.68f, 0.6f, 0.55f};

    int PuffsShown() const;

    void Start() override;
    void OnDisable() override;
    void Update() override;

private:
    struct Puff {
        Ref<GameObject> object;
        Ref<MeshRenderer> renderer;
        float age = 0.0f;
        glm::vec3 drift{0.0f};
    };
    void Emit(const glm::vec3& at, const glm::vec3& carVelocity);
    void Age(Puff& puff, float dt);

    Ref<VehicleController> car_;
    Ref<GameObject> root_;
    std::vector<Puff> puffs_;
    std::vector<float> owed_;  // per wheel: the part of a puff due but not yet let out
    glm::vec3 lastCarPosition_{0.0f};
    int next_ = 0;
};
