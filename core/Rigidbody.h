// Rigidbody: makes an object and the colliders on it and below it one
// simulated body: mass, velocity, forces, gravity, drag, frozen axes, or
// kinematic (moved by code, pushing what it meets).
#pragma once
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <string>

#include "core/Component.h"
#include "core/IPhysicsWorld.h"
#include "core/TypeRegistry.h"

// World axes a body may not move along or turn about.
enum class RigidbodyConstraints : int {
    None = 0,
    FreezePositionX = 1 << 1,
    FreezePositionY = 1 << 2,
    FreezePositionZ = 1 << 3,
    FreezeRotationX = 1 << 4,
    FreezeRotationY = 1 << 5,
    FreezeRotationZ = 1 << 6,
    FreezePosition = (1 << 1) | (1 << 2) | (1 << 3),
    FreezeRotation = (1 << 4) | (1 << 5) | (1 << 6),
    FreezeAll = ((1 << 1) | (1 << 2) | (1 << 3)) | ((1 << 4) | (1 << 5) | (1 << 6)),
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr bool Any(RigidbodyConstraints c) {
    return c != RigidbodyConstraints::None;
}

// Scene files write constraints as one name, a list of names, or the bit mask.
template <>
struct FieldCodec<RigidbodyConstraints> {
    static void Load(RigidbodyConstraints& v, const Json& j, LoadContext& ctx);
    static Json Dump(const RigidbodyConstraints& v);
    static Cursor Navigate(RigidbodyConstraints& v);
};

class Rigidbody : public Behaviour {
public:
    // Settings: read by the physics before every step, so changes made by code take effect there.
    float mass = 1.0f;
    float drag = 0.0f;          // the fraction of speed lost per second is 1 - e^(-drag)
    float angularDrag = 0.05f;  // the same for turning
    bool useGravity = true;
    bool isKinematic = false;     // follows its placement; pushes dynamic bodies, is never pushed
    bool freezeRotation = false;  // shorthand for RigidbodyConstraints::FreezeRotation
    RigidbodyConstraints constraints = RigidbodyConstraints::None;

    RigidbodyConstraints EffectiveConstraints() const {
        return freezeRotation ? constraints | RigidbodyConstraints::FreezeRotation : constraints;
    }

    glm::vec3 velocity() const;
    void SetVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;  // radians per second about each world axis
    void SetAngularVelocity(const glm::vec3& w);
    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const glm::vec3& localForce, ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    // Places the body; a kinematic body sweeps there during the next step and
    // pushes what it meets, a dynamic one is put there.
    void MovePosition(const glm::vec3& position);
    void MoveRotation(const glm::quat& rotation);
    glm::vec3 position() const;
    glm::quat rotation() const;
    bool IsSleeping() const;
    void WakeUp();

    void OnEnable() override;
    void OnDisable() override;
    ~Rigidbody() override;
    std::string Validate() const override;

    // The world's record of this body while it is in the world; set by that world only.
    PhysicsHandle physicsHandle;
    // The world is going away before this body: forget it.
    void DetachPhysics() {
        world_ = nullptr;
        physicsHandle = {};
    }
    // Velocities kept while the body is out of the world, handed over when it joins.
    glm::vec3 storedVelocity{0.0f};
    glm::vec3 storedAngularVelocity{0.0f};

private:
    IPhysicsWorld* world_ = nullptr;
};
