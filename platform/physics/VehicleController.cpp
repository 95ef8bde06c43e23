// VehicleController on Bullet's ray-cast vehicle: the wheels and their
// tuning, the driver's input turned into engine force, brakes and steering
// before every step, and speed, wheel placements and boost meter after it.
#include "platform/physics/VehicleController.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IInput.h"
#include "core/LiveList.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Rigidbody.h"
#include "core/Transform.h"
#include "platform/physics/BulletConversions.h"
#include "platform/physics/BulletPhysics.h"

// Drives a car on Bullet's ray-cast vehicle, from component settings to wheel poses. OnEnable
// attaches a Driver to the chassis, and the Driver builds the vehicle when the chassis body
// appears and drops it when the body goes. Before a step, Drive turns the input into forces,
// brakes and steering; after it, AfterStep stores the speed, wheel contacts and model poses, and
// the next Drive uses that speed for its limits. The wheel queries fall back to the configured
// layout while no vehicle exists.
MobileControlType VehicleController::controlType = MobileControlType::SteeringWheel;

namespace {
// The engine's boost meter, as the level's UI set it up.
struct BoostMeter {
    std::function<void(float)> write;
};
}  // namespace

// The meter is a service of the engine, so its cars share one writer, and a second call replaces
// the first.
void VehicleController::SetBoostMeterWriter(Engine& engine, std::function<void(float)> writer) {
    if (BoostMeter* meter = engine.GetService<BoostMeter>())
        meter->write = std::move(writer);
    else
        engine.SetService<BoostMeter>(std::make_shared<BoostMeter>(BoostMeter{std::move(writer)}));
}

// A meter holding an empty function counts as none, so callers may call whatever is returned. The
// pointer leads into the shared meter, so fetch it for each use, as AfterStep does.
const std::function<void(float)>* VehicleController::BoostMeterWriterOf(Engine& engine) {
    BoostMeter* meter = engine.GetService<BoostMeter>();
    return meter && meter->write ? &meter->write : nullptr;
}

namespace {}  // namespace

// The Bullet side of one car: exists while the chassis body is in the world.
class VehicleController::Driver : public BulletBodyListener {
public:
    Driver(VehicleController& car, BulletPhysics& physics, Rigidbody& chassis)
        : car_(car), physics_(physics), chassis_(chassis) {}

    // Tears down any earlier vehicle first, so a repeated call cannot leave two actions in the
    // world. Tuning and wheel layout are read here, so later edits to those fields take hold only
    // when the body is created again.
    void BodyCreated(btRigidBody& body) override {
        BodyDestroyed();
        // A sleeping body would not answer to the engine, so a parked car must be kept awake to be
        // able to drive off.
        body.forceActivationState(DISABLE_DEACTIVATION);
        raycaster_ = physics_.MakeWheelRaycaster(body);
        btRaycastVehicle::btVehicleTuning tuning;
        tuning.m_suspensionStiffness = car_.suspensionStiffness;
        tuning.m_suspensionCompression = car_.suspensionCompression;
        tuning.m_suspensionDamping = car_.suspensionDamping;
        // Bullet takes this travel in centimetres: 0.3 becomes 30.
        tuning.m_maxSuspensionTravelCm = car_.maxSuspensionTravel * 100.0f;
        tuning.m_frictionSlip = car_.frictionSlip;
        tuning.m_maxSuspensionForce = car_.maxSuspensionForce;
        vehicle_ = std::make_unique<btRaycastVehicle>(tuning, &body, raycaster_.get());
        vehicle_->setCoordinateSystem(0, 1, 2);  // right x, up y, forward z
        const btVector3 down(0, -1, 0), axle(-1, 0, 0);
        for (const VehicleWheel& w : car_.wheels) {
            btWheelInfo& info = vehicle_->addWheel(ToBt(w.position), down, axle, car_.suspensionRestLength,
                                                   car_.wheelRadius, tuning, w.front);
            info.m_rollInfluence = car_.rollInfluence;
        }
        physics_.World().addAction(vehicle_.get());
    }

    // The order matters: the world must let go of the action before the vehicle is freed, and the
    // vehicle refers to the raycaster, which therefore goes last. A second call finds no vehicle
    // and does nothing.
    void BodyDestroyed() override {
        if (!vehicle_) return;
        physics_.World().removeAction(vehicle_.get());
        vehicle_.reset();
        raycaster_.reset();
        onGround_.clear();
    }

    void PreStep(float dt) override {
        if (vehicle_) Drive(*vehicle_, dt);
    }

    void PostStep(float dt) override {
        if (vehicle_) AfterStep(*vehicle_);
    }

    btRaycastVehicle* vehicle() const { return vehicle_.get(); }
    // Where a wheel is now, from the chassis and the last step's suspension
    // (placing a wheel clears Bullet's contact flag, kept aside in AfterStep).
    btTransform WheelTransform(int wheel) const {
        vehicle_->updateWheelTransform(wheel, false);
        return vehicle_->getWheelInfo(wheel).m_worldTransform;
    }
    // Answers from the copy made after the last step, so it is false before the first step and for
    // an index out of range.
    bool OnGround(int wheel) const {
        return wheel >= 0 && static_cast<size_t>(wheel) < onGround_.size() &&
               onGround_[static_cast<size_t>(wheel)];
    }
    Rigidbody& chassis() const { return chassis_; }
    BulletPhysics& physics() const { return physics_; }

private:
    void ReadPlayerInput();
    void Drive(btRaycastVehicle& vehicle, float dt);
    void AfterStep(btRaycastVehicle& vehicle);

    VehicleController& car_;
    BulletPhysics& physics_;
    Rigidbody& chassis_;
    std::unique_ptr<btVehicleRaycaster> raycaster_;
    std::unique_ptr<btRaycastVehicle> vehicle_;
    std::vector<bool> onGround_;
    // Set when the boost runs dry under a held button and cleared in Drive once the button is
    // released.
    bool exhausted_ = false;
};

VehicleController::VehicleController() = default;

// After OnDisable driver_ is null and nothing is left to do. Otherwise the listener is detached
// while the Driver still exists, so physics never holds a pointer to a freed one.
VehicleController::~VehicleController() {
    if (driver_) {
        driver_->BodyDestroyed();
        driver_->physics().DetachListener(driver_->chassis(), driver_.get());
    }
}

void VehicleController::OnEnable() {
    // Drawn from the engine's list of live cars, with or without a physics world.
    LiveList<VehicleController>::Add(engine(), this);
    auto* physics = engine().GetService<BulletPhysics>();
    auto* chassis = GetComponent<Rigidbody>();
    if (!physics || !chassis) {
        if (!chassis)
            Log::Error("VehicleController on " + gameObject()->Path() + ": needs a Rigidbody on its object");
        return;
    }
    // The component's mass overrides the Rigidbody's own, and is set before the listener is
    // attached.
    chassis->mass = mass;
    driver_ = std::make_unique<Driver>(*this, *physics, *chassis);
    physics->AttachListener(*chassis, driver_.get());
}

// Mirrors OnEnable in reverse: the vehicle leaves the world, then the listener is detached, and
// only then is the Driver freed.
void VehicleController::OnDisable() {
    LiveList<VehicleController>::Remove(engine(), this);
    if (!driver_) return;
    driver_->BodyDestroyed();
    driver_->physics().DetachListener(driver_->chassis(), driver_.get());
    driver_.reset();
    boosting = false;
}

// A Driver alone is not enough, as its vehicle exists only between BodyCreated and BodyDestroyed.
bool VehicleController::IsDrivable() const {
    return driver_ && driver_->vehicle();
}

// Overwrites the car's input before a step, judging direction by the speed stored after the
// previous one. Pulling back by 0.5 at 20 km/h gives a brake of 0.5; at 0.5 km/h it gives a
// throttle of -0.5. Without an input service the old values stay.
void VehicleController::Driver::ReadPlayerInput() {
    DriverInput& input = car_.input;
    const float speed = car_.speed;
    IInput* in = car_.engine().Input();
    if (!in) return;
    const float vertical = std::clamp(in->GetAxisRaw("Vertical"), -1.0f, 1.0f);
    input.steer = std::clamp(in->GetAxisRaw("Horizontal"), -1.0f, 1.0f);
    input.throttle = 0.0f;
    input.brake = 0.0f;
    // Pulling back brakes while the car still rolls forward and reverses once
    // it has stopped; pushing forward while rolling back brakes first.
    constexpr float kRolling = 1.0f;  // km/h
    if (vertical > 0.0f) {
        if (speed < -kRolling)
            input.brake = vertical;
        else
            input.throttle = vertical;
    } else if (vertical < 0.0f) {
        if (speed > kRolling)
            input.brake = -vertical;
        else
            input.throttle = vertical;
    }
    input.handbrake = in->GetKey(Key::Space);
    input.boost = in->GetKey(Key::LeftShift);
}

void VehicleController::Driver::Drive(btRaycastVehicle& vehicle, float dt) {
    VehicleController& c = car_;
    if (c.useInput) ReadPlayerInput();
    const DriverInput& input = c.input;
    // Code may fill in the input directly when useInput is off, so a NaN or infinity becomes 0
    // here before it can reach the body's forces. The stored input itself is left unchanged.
    const float throttle = std::isfinite(input.throttle) ? std::clamp(input.throttle, -1.0f, 1.0f) : 0.0f;
    const float steer = std::isfinite(input.steer) ? std::clamp(input.steer, -1.0f, 1.0f) : 0.0f;
    const float brake = std::isfinite(input.brake) ? std::clamp(input.brake, 0.0f, 1.0f) : 0.0f;

    // A boost that ran dry stays off until the button is let go, so a held
    // button does not flicker the boost on every sip of refilled charge.
    if (!input.boost) exhausted_ = false;
    // Boost only adds to forward drive, so holding the button while coasting or reversing refills
    // the charge.
    c.boosting = input.boost && throttle > 0.0f && c.boost > 0.0f && !exhausted_;
    if (c.boosting) {
        c.boost = std::max(0.0f, c.boost - c.boostDrainRate * dt);
        // The exact comparison works because max cuts the result to 0: with 0.4 left, a drain of
        // 30 per second and a step of 1/60 s, the 0.5 used takes it to 0 and locks the boost.
        if (c.boost == 0.0f) exhausted_ = true;
    } else {
        c.boost = std::min(100.0f, c.boost + c.boostRefillRate * dt);
    }

    float drive = throttle * c.engineForceMax + (c.boosting ? c.boostForce : 0.0f);
    // Each limit cuts only the force that would push past it, so a car at top speed can still be
    // driven backward. The cut force also lets rolling resistance act below.
    if ((drive > 0.0f && c.speed >= c.maxSpeed) || (drive < 0.0f && c.speed <= -c.maxReverseSpeed))
        drive = 0.0f;

    int powered = 0, rear = 0;
    for (const VehicleWheel& w : c.wheels) {
        powered += w.powered ? 1 : 0;
        rear += w.front ? 0 : 1;
    }
    // Code may have changed the wheel list since the car was built; drive the wheels both know.
    const int n = std::min(vehicle.getNumWheels(), static_cast<int>(c.wheels.size()));
    const float steering = steer * c.steeringAngleMax * MathUtil::Deg2Rad;
    for (int i = 0; i < n; ++i) {
        const VehicleWheel& w = c.wheels[static_cast<size_t>(i)];
        // The drive is shared equally: 4000 over two powered wheels is 2000 each.
        const float engineForce = w.powered && powered > 0 ? drive / static_cast<float>(powered) : 0.0f;
        float brakeNewtons = brake * c.brakeForce / static_cast<float>(n);
        // The handbrake adds to the foot brake on the rear wheels alone: 3000 over two rear wheels
        // is 1500 each.
        if (input.handbrake && !w.front && rear > 0)
            brakeNewtons += c.handbrakeForce / static_cast<float>(rear);
        // Applied in full to each wheel that is neither driven nor braked, so a coasting car slows
        // down. On a driven wheel the engine force wins and the brake is set to 0; otherwise 1500
        // over a step of 1/60 s becomes an impulse of 25.
        if (engineForce == 0.0f && brakeNewtons == 0.0f) brakeNewtons = c.rollingResistance;
        vehicle.applyEngineForce(engineForce, i);
        // Bullet's brake is the most impulse a wheel may take in one step.
        vehicle.setBrake(engineForce == 0.0f ? brakeNewtons * dt : 0.0f, i);
        // A positive angle about the up axis turns the wheel toward +x, our right.
        vehicle.setSteeringValue(w.front ? steering : 0.0f, i);
    }
    // Follows the clamped pedal and the handbrake, so rolling resistance does not light the lamps.
    if (MeshRenderer* lights = c.brakeLights.Get())
        lights->material()->SetColor("_EmissionColor",
                                     brake > 0.0f || input.handbrake ? c.brakeLightOn : c.brakeLightOff);
}

void VehicleController::Driver::AfterStep(btRaycastVehicle& vehicle) {
    VehicleController& c = car_;
    // The speed is signed, negative when rolling backward, which the reverse limit and the pedal
    // logic depend on.
    c.speed = vehicle.getCurrentSpeedKmHour();
    const int n = std::min(vehicle.getNumWheels(), static_cast<int>(c.wheels.size()));
    // The contacts of all the vehicle's wheels are copied before any model is placed, because
    // WheelTransform would wipe the flags this loop reads.
    onGround_.assign(static_cast<size_t>(vehicle.getNumWheels()), false);
    for (int i = 0; i < vehicle.getNumWheels(); ++i)
        onGround_[static_cast<size_t>(i)] = vehicle.getWheelInfo(i).m_raycastInfo.m_isInContact;
    // Only drawn wheels are placed here; the rest when someone asks.
    for (int i = 0; i < n; ++i) {
        GameObject* model = c.wheels[static_cast<size_t>(i)].model.Get();
        if (!model) continue;
        const btTransform t = WheelTransform(i);
        model->transform()->SetPosition(ToGlm(t.getOrigin()));
        const btQuaternion q = t.getRotation();
        // glm's constructor takes w first, unlike Bullet's x, y, z, w order. Normalizing removes
        // rounding drift from the matrix conversion.
        model->transform()->SetRotation(glm::normalize(glm::quat(q.w(), q.x(), q.y(), q.z())));
    }
    if (c.drivesBoostMeter)
        if (const auto* write = BoostMeterWriterOf(c.engine())) (*write)(c.BoostFill());
}

bool VehicleController::WheelOnGround(int wheel) const {
    return IsDrivable() && driver_->OnGround(wheel);
}

// A wheel in the air reports 0, not full slip. On the ground, a skid value of 0.3 gives a slip of
// 0.7.
float VehicleController::WheelSlip(int wheel) const {
    if (!WheelOnGround(wheel)) return 0.0f;
    // Bullet's skid info is 1 while the tyre grips and falls toward 0 as it slides.
    const float grip = driver_->vehicle()->getWheelInfo(wheel).m_skidInfo;
    return std::clamp(1.0f - grip, 0.0f, 1.0f);
}

// Without a vehicle, or for a wheel added to the list after it was built, this gives the
// configured position carried by the car's transform, with no suspension travel. An index outside
// both gives the origin.
glm::vec3 VehicleController::WheelPosition(int wheel) const {
    if (!IsDrivable() || wheel < 0 || wheel >= driver_->vehicle()->getNumWheels())
        return wheel >= 0 && wheel < WheelCount()
                   ? transform()->TransformPoint(wheels[static_cast<size_t>(wheel)].position)
                   : glm::vec3(0.0f);
    return ToGlm(driver_->WheelTransform(wheel).getOrigin());
}

// The fallback is the car's own rotation, so neither steering nor rolling shows in it.
glm::quat VehicleController::WheelRotation(int wheel) const {
    if (!IsDrivable() || wheel < 0 || wheel >= driver_->vehicle()->getNumWheels())
        return transform()->rotation();
    const btQuaternion q = driver_->WheelTransform(wheel).getRotation();
    return glm::normalize(glm::quat(q.w(), q.x(), q.y(), q.z()));
}

// Returns the first problem found, or an empty string when all checks pass. The wheel list and
// chassis are checked before the numbers.
std::string VehicleController::Validate() const {
    if (wheels.empty()) return "a vehicle needs at least one wheel";
    if (!GetComponent<Rigidbody>()) return "a vehicle needs a Rigidbody on its object for its chassis";
    struct Positive {
        const char* name;
        float value;
        // False where 0 has no usable meaning, such as mass, which in Bullet would make the
        // chassis a static body.
        bool zeroAllowed;
    };
    const Positive checks[] = {
        {"mass", mass, false},
        {"wheelRadius", wheelRadius, false},
        {"engineForceMax", engineForceMax, true},
        {"brakeForce", brakeForce, true},
        {"handbrakeForce", handbrakeForce, true},
        {"rollingResistance", rollingResistance, true},
        {"steeringAngleMax", steeringAngleMax, true},
        {"maxSpeed", maxSpeed, true},
        {"maxReverseSpeed", maxReverseSpeed, true},
        {"suspensionRestLength", suspensionRestLength, true},
        {"suspensionStiffness", suspensionStiffness, false},
        {"suspensionDamping", suspensionDamping, true},
        {"suspensionCompression", suspensionCompression, true},
        {"maxSuspensionTravel", maxSuspensionTravel, true},
        {"maxSuspensionForce", maxSuspensionForce, false},
        {"frictionSlip", frictionSlip, true},
        {"rollInfluence", rollInfluence, true},
        {"boostForce", boostForce, true},
        {"boostDrainRate", boostDrainRate, true},
        {"boostRefillRate", boostRefillRate, true},
    };
    for (const Positive& c : checks) {
        // The finite test comes first because a NaN would slip through both comparisons.
        if (!std::isfinite(c.value) || c.value < 0.0f || (!c.zeroAllowed && c.value == 0.0f))
            return std::string(c.name) + (c.zeroAllowed ? " must not be negative" : " must be above 0") +
                   ", got " + NumberText(c.value);
    }
    if (steeringAngleMax >= 90.0f)
        return "steeringAngleMax must be below 90 degrees, got " + NumberText(steeringAngleMax);
    // Written as a negated range so that NaN, which fails both comparisons, is rejected as well.
    if (!(boost >= 0.0f && boost <= 100.0f))
        return "boost is a charge from 0 to 100, got " + NumberText(boost);
    // Wheels are numbered from 0 in the message, matching the index the wheel queries take.
    for (size_t i = 0; i < wheels.size(); ++i) {
        const glm::vec3& p = wheels[i].position;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return "wheel " + std::to_string(i) + " has no finite position";
    }
    return {};
}

GAME_REGISTER_ENUM(MobileControlType, {{"SteeringWheel", 0}, {"Tilt", 1}, {"TouchButtons", 2}});

// The texts are kept apart from the member names, so renaming a member leaves the registered name
// alone.
GAME_REGISTER_RECORD(DriverInput, "DriverInput") {
    t.Field("throttle", &DriverInput::throttle)
        .Field("steer", &DriverInput::steer)
        .Field("brake", &DriverInput::brake)
        .Field("handbrake", &DriverInput::handbrake)
        .Field("boost", &DriverInput::boost);
}

GAME_REGISTER_RECORD(VehicleWheel, "VehicleWheel") {
    t.Field("position", &VehicleWheel::position)
        .Field("front", &VehicleWheel::front)
        .Field("powered", &VehicleWheel::powered)
        .Field("model", &VehicleWheel::model);
}

// Besides the settings, the running values input, speed and boost are registered; boosting is not,
// since Drive works it out anew at each step.
GAME_REGISTER_COMPONENT(VehicleController) {
    using V = VehicleController;
    t.Field("mass", &V::mass)
        .Field("engineForceMax", &V::engineForceMax)
        .Field("brakeForce", &V::brakeForce)
        .Field("handbrakeForce", &V::handbrakeForce)
        .Field("rollingResistance", &V::rollingResistance)
        .Field("steeringAngleMax", &V::steeringAngleMax)
        .Field("maxSpeed", &V::maxSpeed)
        .Field("maxReverseSpeed", &V::maxReverseSpeed)
        .Field("wheelRadius", &V::wheelRadius)
        .Field("suspensionRestLength", &V::suspensionRestLength)
        .Field("suspensionStiffness", &V::suspensionStiffness)
        .Field("suspensionDamping", &V::suspensionDamping)
        .Field("suspensionCompression", &V::suspensionCompression)
        .Field("maxSuspensionTravel", &V::maxSuspensionTravel)
        .Field("maxSuspensionForce", &V::maxSuspensionForce)
        .Field("frictionSlip", &V::frictionSlip)
        .Field("rollInfluence", &V::rollInfluence)
        .Field("wheels", &V::wheels, true)
        .Field("brakeLights", &V::brakeLights)
        .Field("brakeLightOn", &V::brakeLightOn)
        .Field("brakeLightOff", &V::brakeLightOff)
        .Field("boostForce", &V::boostForce)
        .Field("boostDrainRate", &V::boostDrainRate)
        .Field("boostRefillRate", &V::boostRefillRate)
        .Field("useInput", &V::useInput)
        .Field("drivesBoostMeter", &V::drivesBoostMeter)
        .Field("input", &V::input)
        .Field("speed", &V::speed)
        .Field("boost", &V::boost)
        .Static("controlType", &V::controlType);
}

// Must name the same value as the definition at the top, or a reset would differ from a fresh
// start.
GAME_STATIC_RESET([] { VehicleController::controlType = MobileControlType::SteeringWheel; });
