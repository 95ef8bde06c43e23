// VehicleController: a drivable car on ray-cast wheels. It drives from the
// player's input or from code (an autopilot), keeps a boost charge that the
// level's boost meter shows, and is how game code recognises the player's car.
#pragma once
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Render.h"

class Engine;
class GameObject;

// How the phone's on-screen driving controls steer; one setting for every car.
enum class MobileControlType { SteeringWheel, Tilt, TouchButtons };

// What the driver asks for this step.
struct DriverInput {
    float throttle = 0.0f;   // -1..1; below 0 drives backwards
    float steer = 0.0f;      // -1 (left) .. 1 (right)
    float brake = 0.0f;      // 0..1
    bool handbrake = false;  // locks the rear wheels
    bool boost = false;      // extra force while there is charge and the throttle is open
};

// One wheel: where it hangs on the chassis and what it does.
struct VehicleWheel {
    glm::vec3 position{0.0f};  // suspension top, in the car's own frame
    bool front = false;        // steers
    bool powered = true;       // the engine drives it
    Ref<GameObject> model;     // optional drawn wheel, placed after every step
};

class VehicleController : public Behaviour {
public:
    // ---- tuning (authored) ----
    float mass = 1200.0f;             // kilograms; the chassis rigid body takes it
    float engineForceMax = 6000.0f;   // newtons at full throttle, shared by the powered wheels
    float brakeForce = 9000.0f;       // newtons at full brake, shared by all wheels
    float handbrakeForce = 6000.0f;   // newtons, shared by the rear wheels
    float rollingResistance = 80.0f;  // newtons per wheel while coasting
    float steeringAngleMax = 30.0f;   // degrees at full lock
    float maxSpeed = 160.0f;          // km/h; the engine stops pushing above it
    float maxReverseSpeed = 40.0f;    // km/h
    float wheelRadius = 0.4f;
    float suspensionRestLength = 0.5f;
    float suspensionStiffness = 20.0f;    // spring rate per kilogram of car
    float suspensionDamping = 2.3f;       // when the spring extends
    float suspensionCompression = 4.4f;   // when it compresses
    float maxSuspensionTravel = 0.5f;     // metres
    float maxSuspensionForce = 30000.0f;  // newtons per wheel
    float frictionSlip = 2.0f;            // grip: the tyre's friction coefficient
    float rollInfluence = 0.1f;           // 0: no body roll in turns, 1: full
    std::vector<VehicleWheel> wheels;
    // Optional drawn brake lights: their material's "_EmissionColor" is set to the lit
    // colour while the brake or handbrake is on, and to the dim one otherwise.
    Ref<MeshRenderer> brakeLights;
    glm::vec4 brakeLightOn{1.0f, 0.06f, 0.04f, 1.0f};
    glm::vec4 brakeLightOff{0.12f, 0.0f, 0.0f, 1.0f};
    float boostForce = 4000.0f;     // extra newtons while boosting
    float boostDrainRate = 25.0f;   // charge per second used while boosting
    float boostRefillRate = 10.0f;  // charge per second regained otherwise
    // Read "Vertical" / "Horizontal", Space (handbrake) and LeftShift (boost);
    // off for an autopilot, which writes `input` itself.
    bool useInput = true;
    // Writes its boost fill through its engine's meter writer (off for cars that are not the player's).
    bool drivesBoostMeter = true;

    // ---- state ----
    DriverInput input;
    float speed = 0.0f;    // km/h along the car's forward axis, negative backwards
    float boost = 100.0f;  // charge 0..100
    bool boosting = false;

    float BoostFill() const { return boost / 100.0f; }
    int WheelCount() const { return static_cast<int>(wheels.size()); }
    bool WheelOnGround(int wheel) const;
    // How much a wheel slides: 0 gripping (or in the air), up to 1 sliding freely.
    float WheelSlip(int wheel) const;
    // Where the wheel's centre is and how it is turned, for drawing.
    glm::vec3 WheelPosition(int wheel) const;
    glm::quat WheelRotation(int wheel) const;
    // True while the car is in the physics world with its wheels.
    bool IsDrivable() const;

    // The shared driving control setting, chosen by the level controller.
    static MobileControlType controlType;
    // Set by the UI layer to write a fill amount (0..1) into the level's boost meter
    // image; every car of that engine with drivesBoostMeter calls it after each physics
    // step. Null: no meter. Kept per engine, so two engines drive two meters.
    static void SetBoostMeterWriter(Engine& engine, std::function<void(float)> writer);
    static const std::function<void(float)>* BoostMeterWriterOf(Engine& engine);

    VehicleController();
    ~VehicleController() override;
    void OnEnable() override;
    void OnDisable() override;
    std::string Validate() const override;

private:
    class Driver;
    std::unique_ptr<Driver> driver_;
};
