// VehicleSounds: the engine loops cross-fade by engine speed (a loop's pitch is fixed once it
// plays, so three takes at three pitches stand in for a sliding one), louder with the throttle.
#include "components/VehicleSounds.h"

#include <algorithm>
#include <cmath>

#include "core/Collider.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/GameObject.h"
#include "platform/physics/VehicleController.h"

AudioSource* VehicleSounds::MakeLoop(const char* clip, float pitch) {
    auto* source = gameObject()->AddComponent<AudioSource>();
    std::string error;
    source->clip = AudioClips::Load(engine(), clip, error);
    source->loop = true;
    source->pitch = pitch;
    source->output = "SFX";
    source->SetVolume(0.0f);
    source->Play();
    return source;
}

void VehicleSounds::Start() {
    car_ = GetComponent<VehicleController>();
    for (size_t i = 0; i < layers_.size(); ++i) layers_[i] = MakeLoop("synth:engine", kLayerPitch[i]);
    squeal_ = MakeLoop("synth:skid", 1.0f);
    impacts_ = gameObject()->AddComponent<AudioSource>();
    impacts_->playOnAwake = false;
    impacts_->output = "SFX";
}

void VehicleSounds::Update() {
    VehicleController* car = car_.Get();
    if (!car) return;
    const float throttle = std::abs(car->input.throttle);
    const float top = std::max(1.0f, car->maxSpeed);
    // The engine revs with road speed, and a little ahead of it under throttle; it eases
    // toward that rather than jumping, as a real engine's inertia would.
    const float target = std::clamp(std::abs(car->speed) / top * 1.2f + 0.25f * throttle, 0.0f, 1.0f);
    const float ease = 1.0f - std::exp(-6.0f * engine().Clock().deltaTime());
    rev += (target - rev) * ease;
    const float loudness = idleVolume + (fullVolume - idleVolume) * std::max(throttle, rev * 0.6f);
    // Each loop is loudest at its own point of the range (0, 0.5, 1) and fades toward its neighbours.
    for (size_t i = 0; i < layers_.size(); ++i) {
        const float centre = 0.5f * static_cast<float>(i);
        layerVolumes[i] = loudness * std::max(0.0f, 1.0f - std::abs(rev - centre) * 2.0f);
        if (layers_[i]) layers_[i]->SetVolume(layerVolumes[i]);
    }
    float slip = 0.0f;
    for (int w = 0; w < car->WheelCount(); ++w) slip = std::max(slip, car->WheelSlip(w));
    squealVolume = std::clamp((slip - slipToSquealMin) / (1.0f - slipToSquealMin), 0.0f, 1.0f) *
                   std::min(1.0f, std::abs(car->speed) / 15.0f);
    if (squeal_) squeal_->SetVolume(squealVolume);
}

void VehicleSounds::OnCollisionEnter(const Collision& collision) {
    const float closing = glm::length(collision.relativeVelocity);
    lastHitVolume = std::clamp(closing / std::max(0.1f, hardHit), 0.0f, 1.0f);
    if (lastHitVolume < 0.05f || !impacts_) return;
    std::string error;
    if (auto clip = AudioClips::Load(engine(), "synth:hit", error))
        impacts_->PlayOneShot(clip, lastHitVolume);
}

GAME_REGISTER_COMPONENT(VehicleSounds) {
    t.Field("idleVolume", &VehicleSounds::idleVolume)
        .Field("fullVolume", &VehicleSounds::fullVolume)
        .Field("hardHit", &VehicleSounds::hardHit)
        .Field("slipToSquealMin", &VehicleSounds::slipToSquealMin);
}
