// WheelDust: puffs hang under one object of the scene so they stay behind the car; each has its
// own material, as each fades on its own.
#include "components/WheelDust.h"

#include <algorithm>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/GameObject.h"
#include "core/Transform.h"
#include "platform/physics/VehicleController.h"

// Keeps a ring of pre-made spheres that sliding wheels throw up. Start builds them inactive, so
// Emit only repositions and wakes one. Each frame Update first ages the active puffs through Age,
// then takes the car's velocity from how far it moved, and adds up per wheel the fraction of a
// puff that is due. Whole puffs go to Emit, which walks the ring with next_.
void WheelDust::Start() {
    car_ = GetComponent<VehicleController>();
    root_ = engine().CreateGameObject(gameObject()->name + "Dust");
    lastCarPosition_ = transform()->position();
    for (int i = 0; i < maxPuffs; ++i) {
        GameObject* object = engine().CreateGameObject("Puff", root_->transform());
        auto* renderer = object->AddComponent<MeshRenderer>();
        renderer->mesh = PrimitiveMesh::Sphere;
        renderer->material()->color = color;
        object->SetActive(false);
        puffs_.push_back({Ref<GameObject>(object), Ref<MeshRenderer>(renderer)});
    }
}

void WheelDust::OnDisable() {
    // Dust does not hang in the air over a car that has gone.
    for (Puff& puff : puffs_)
        if (puff.object) puff.object->SetActive(false);
}

int WheelDust::PuffsShown() const {
    return static_cast<int>(std::count_if(puffs_.begin(), puffs_.end(),
                                          [](const Puff& p) { return p.object && p.object->activeSelf(); }));
}

void WheelDust::Emit(const glm::vec3& at, const glm::vec3& carVelocity) {
    if (puffs_.empty()) return;
    // Slots are taken in turn, so when the pool is too small the oldest puff is cut short: one
    // wheel at slip 1 lets out 30 a second for 0.9 s, 27 puffs for 24 slots.
    Puff& puff = puffs_[static_cast<size_t>(next_)];
    next_ = (next_ + 1) % static_cast<int>(puffs_.size());
    if (!puff.object) return;
    puff.age = 0.0f;
    // A puff keeps a little of the car's way and slows to a stand, as thrown-up dust does.
    puff.drift = carVelocity * 0.25f;
    puff.object->transform()->SetPosition(at);
    puff.object->SetActive(true);
    // Ageing by zero sets the start size and full colour now; a reused puff would otherwise show
    // its last, faded look for a frame.
    Age(puff, 0.0f);
}

void WheelDust::Age(Puff& puff, float dt) {
    puff.age += dt;
    const float life = std::clamp(puff.age / std::max(0.05f, lifetime), 0.0f, 1.0f);
    if (life >= 1.0f) {
        puff.object->SetActive(false);
        return;
    }
    Transform* t = puff.object->transform();
    t->SetPosition(t->position() + (puff.drift + glm::vec3(0.0f, rise, 0.0f)) * dt);
    // The floor at zero keeps a long frame from turning the drift round: dt 0.6 would give a
    // factor of -0.2.
    puff.drift *= std::max(0.0f, 1.0f - 2.0f * dt);
    const float size = startSize + (endSize - startSize) * life;
    t->SetLocalScale(glm::vec3(size));
    if (puff.renderer) {
        glm::vec4 c = color;
        // Squared, so most of the fading comes early: at half its life an alpha of 0.55 is down to
        // 0.1375.
        c.a *= (1.0f - life) * (1.0f - life);
        puff.renderer->material()->color = c;
    }
}

void WheelDust::Update() {
    const float dt = engine().Clock().deltaTime();
    for (Puff& puff : puffs_)
        if (puff.object && puff.object->activeSelf()) Age(puff, dt);
    VehicleController* car = car_.Get();
    // A zero dt would divide by zero below. lastCarPosition_ stays as it was, so the next velocity
    // covers the whole move.
    if (!car || dt <= 0.0f) return;
    const glm::vec3 here = transform()->position();
    const glm::vec3 velocity = (here - lastCarPosition_) / dt;
    lastCarPosition_ = here;
    owed_.resize(static_cast<size_t>(car->WheelCount()), 0.0f);
    for (int w = 0; w < car->WheelCount(); ++w) {
        const float slip = car->WheelSlip(w);
        float& owed = owed_[static_cast<size_t>(w)];
        if (!car->WheelOnGround(w) || slip < slipToPuff) {
            owed = 0.0f;
            continue;
        }
        // At slip 0.5 and 60 frames a second this adds 0.25, one puff every fourth frame.
        owed += puffsPerSecond * slip * dt;
        for (; owed >= 1.0f; owed -= 1.0f) {
            glm::vec3 at = car->WheelPosition(w);
            at.y += startSize * 0.5f - car->wheelRadius * 0.5f;
            Emit(at, velocity);
        }
    }
}

GAME_REGISTER_COMPONENT(WheelDust) {
    t.Field("maxPuffs", &WheelDust::maxPuffs)
        .Field("slipToPuff", &WheelDust::slipToPuff)
        .Field("puffsPerSecond", &WheelDust::puffsPerSecond)
        .Field("lifetime", &WheelDust::lifetime)
        .Field("startSize", &WheelDust::startSize)
        .Field("endSize", &WheelDust::endSize)
        .Field("rise", &WheelDust::rise)
        .Field("color", &WheelDust::color);
}
