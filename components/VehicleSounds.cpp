// VehicleSounds: two engine loops retuned every frame by engine speed (the smooth one coasting, the
// rasping one pulling, cross-faded by the throttle), a squeal loop by wheel slip, impacts by how
// hard the car meets what it hits.
#include "components/VehicleSounds.h"

#include <algorithm>
#include <cmath>

#include "core/Collider.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/GameObject.h"
#include "core/Transform.h"
#include "platform/physics/VehicleController.h"

namespace {
// After a shift up the engine drops back to here, not to idle.
constexpr float kRevAfterShift = 0.35f;
}  // namespace

float VehicleSounds::RevAt(float kmh, float maxSpeed, int gears, int& gear) {
    gears = std::max(1, gears);
    const float band = std::max(1.0f, maxSpeed) / static_cast<float>(gears);
    const float road = std::abs(kmh);
    gear = std::clamp(static_cast<int>(road / band) + 1, 1, gears);
    const float within = std::clamp((road - band * static_cast<float>(gear - 1)) / band, 0.0f, 1.0f);
    return gear == 1 ? within : kRevAfterShift + (1.0f - kRevAfterShift) * within;
}

AudioSource* VehicleSounds::MakeLoop(const char* clip) {
    auto* source = gameObject()->AddComponent<AudioSource>();
    std::string error;
    source->clip = AudioClips::Load(engine(), clip, error);
    source->loop = true;
    source->output = "SFX";
    source->SetVolume(0.0f);
    source->Play();
    return source;
}

void VehicleSounds::Start() {
    car_ = GetComponent<VehicleController>();
    idleLayer_ = MakeLoop("synth:engine");
    loadLayer_ = MakeLoop("synth:engine_load");
    squeal_ = MakeLoop("synth:skid");
    impacts_ = gameObject()->AddComponent<AudioSource>();
    impacts_->playOnAwake = false;
    impacts_->output = "SFX";
    // Made now, so the first hit does not wait on the synthesiser.
    std::string error;
    impactClip_ = AudioClips::Load(engine(), "synth:impact", error);
}

void VehicleSounds::Update() {
    VehicleController* car = car_.Get();
    if (!car) return;
    const float dt = engine().Clock().deltaTime();
    const float throttle = std::abs(car->input.throttle);
    // Wheelspin off the line lets the engine run ahead of the road a little.
    const float spin = 0.2f * throttle * (1.0f - std::min(1.0f, std::abs(car->speed) / 20.0f));
    const float target = std::min(1.0f, RevAt(car->speed, car->maxSpeed, gears, gear) + spin);
    // An engine has inertia and a foot eases onto a pedal: both follow rather than jump.
    rev += (target - rev) * (1.0f - std::exp(-8.0f * dt));
    pull += (throttle - pull) * (1.0f - std::exp(-6.0f * dt));

    enginePitch = idlePitch + (topPitch - idlePitch) * rev;
    const float loudness =
        idleVolume + (fullVolume - idleVolume) * std::min(1.0f, 0.35f * rev + 0.65f * pull);
    idleLayerVolume = loudness * (1.0f - pull);
    loadLayerVolume = loudness * pull;
    for (auto [layer, volume] :
         {std::pair{idleLayer_.Get(), idleLayerVolume}, {loadLayer_.Get(), loadLayerVolume}}) {
        if (!layer) continue;
        layer->volume = volume;
        layer->SetPitch(enginePitch);
    }

    float slip = 0.0f;
    for (int w = 0; w < car->WheelCount(); ++w) slip = std::max(slip, car->WheelSlip(w));
    squealVolume = std::clamp((slip - slipToSquealMin) / (1.0f - slipToSquealMin), 0.0f, 1.0f) *
                   std::min(1.0f, std::abs(car->speed) / 15.0f);
    if (squeal_) squeal_->SetVolume(squealVolume);
}

void VehicleSounds::OnCollisionEnter(const Collision& collision) {
    // How hard the two meet along the contact: a head-on hit is loud, a scrape along a wall soft.
    const glm::vec3 normal = collision.contact.normal;
    const float closing = glm::length(normal) > 0.5f ? std::abs(glm::dot(collision.relativeVelocity, normal))
                                                     : glm::length(collision.relativeVelocity);
    lastHitVolume = std::clamp(closing / std::max(0.1f, hardHit), 0.0f, 1.0f);
    if (lastHitVolume >= 0.05f && impacts_ && impactClip_) impacts_->PlayOneShot(impactClip_, lastHitVolume);
}

GAME_REGISTER_COMPONENT(VehicleSounds) {
    t.Field("idleVolume", &VehicleSounds::idleVolume)
        .Field("fullVolume", &VehicleSounds::fullVolume)
        .Field("idlePitch", &VehicleSounds::idlePitch)
        .Field("topPitch", &VehicleSounds::topPitch)
        .Field("gears", &VehicleSounds::gears)
        .Field("hardHit", &VehicleSounds::hardHit)
        .Field("slipToSquealMin", &VehicleSounds::slipToSquealMin);
}
