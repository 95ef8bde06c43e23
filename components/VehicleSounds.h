// The car's voice: an engine of three loops at fixed pitches whose mix follows how hard the
// engine turns and the throttle, tyre squeal from wheel slip, and impacts as loud as the hit.
#pragma once
#include <array>

#include "core/AudioSource.h"
#include "core/Component.h"

class VehicleController;

class VehicleSounds : public Behaviour {
public:
    float idleVolume = 0.25f;       // the engine at rest
    float fullVolume = 0.9f;        // the engine flat out
    float hardHit = 10.0f;          // closing speed in m/s that plays an impact at full volume
    float slipToSquealMin = 0.15f;  // wheel slip below this is silent

    // What the car sounds like now (read by tests and the inspector).
    float rev = 0.0f;  // 0 idle .. 1 the top of the engine's range
    std::array<float, 3> layerVolumes{};
    float squealVolume = 0.0f;
    float lastHitVolume = 0.0f;

    void Start() override;
    void Update() override;
    void OnCollisionEnter(const Collision& collision) override;

    // Pitches of the three engine loops, low to high.
    static constexpr std::array<float, 3> kLayerPitch = {0.6f, 1.0f, 1.6f};

private:
    AudioSource* MakeLoop(const char* clip, float pitch);
    Ref<VehicleController> car_;
    std::array<Ref<AudioSource>, 3> layers_;
    Ref<AudioSource> squeal_;
    Ref<AudioSource> impacts_;
};
