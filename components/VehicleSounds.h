// The car's voice: an engine whose pitch follows how fast it turns through a simple gearbox and
// whose mix moves from a smooth idle to a rasping pull with the throttle, tyre squeal from wheel
// slip, and impacts as loud as the hit.
#pragma once
#include <array>

#include "core/AudioSource.h"
#include "core/Component.h"

class VehicleController;

class VehicleSounds : public Behaviour {
public:
    float idleVolume = 0.25f;       // the engine at rest
    float fullVolume = 0.9f;        // the engine flat out
    float idlePitch = 0.7f;         // the engine loops' playback speed at idle ...
    float topPitch = 1.9f;          // ... and at the top of a gear
    int gears = 5;                  // road speed up to maxSpeed is split evenly between them
    float hardHit = 10.0f;          // closing speed in m/s that plays an impact at full volume
    float slipToSquealMin = 0.15f;  // wheel slip below this is silent

    // What the car sounds like now (read by tests and the inspector).
    float rev = 0.0f;   // engine speed, 0 idle .. 1 the top of the current gear
    int gear = 1;       // 1-based
    float pull = 0.0f;  // the throttle as the engine feels it, eased
    float enginePitch = 0.0f;
    float idleLayerVolume = 0.0f;
    float loadLayerVolume = 0.0f;
    float squealVolume = 0.0f;
    float lastHitVolume = 0.0f;

    void Start() override;
    void Update() override;
    void OnCollisionEnter(const Collision& collision) override;

    // The engine speed, 0..1 within the gear road speed `kmh` falls in, and that gear.
    static float RevAt(float kmh, float maxSpeed, int gears, int& gear);

private:
    AudioSource* MakeLoop(const char* clip);
    Ref<VehicleController> car_;
    Ref<AudioSource> idleLayer_;
    Ref<AudioSource> loadLayer_;
    Ref<AudioSource> squeal_;
    Ref<AudioSource> impacts_;
    std::shared_ptr<const AudioClip> impactClip_;
};
