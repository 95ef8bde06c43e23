// The physics world as game code and the physics components see it: gravity,
// ray casts, pairs of colliders that ignore each other, and the calls through
// which colliders, rigid bodies and character controllers reach the backend.
#pragma once
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <vector>

class Collider;
class Rigidbody;
class CharacterController;
class GameObject;
struct ControllerColliderHit;

// How AddForce and AddTorque read their vector.
enum class ForceMode {
    Force,           // newtons, spread over the next physics step
    Acceleration,    // like Force, but the body's mass is left out
    Impulse,         // newton-seconds, applied at once: velocity changes by impulse / mass
    VelocityChange,  // a change of velocity, applied at once, whatever the mass
};

// Which sides a character controller touched during its last move.
enum class CollisionFlags : unsigned { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr bool Any(CollisionFlags f) {
    return f != CollisionFlags::None;
}

struct RaycastHit {
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the body the collider belongs to, if any
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
};

// What one character move did; the controller keeps it and sends the hits on.
struct CharacterMoveResult {
    CollisionFlags flags = CollisionFlags::None;
    glm::vec3 moved{0.0f};  // the displacement actually made
    std::vector<ControllerColliderHit> hits;
};

// A world's record of a collider or rigid body that joined it: a slot and the slot's
// generation, which the world hands out and checks. To anyone else it only tells whether
// the component is in a world.
class PhysicsHandle {
public:
    constexpr PhysicsHandle() = default;
    constexpr PhysicsHandle(uint32_t slot, uint32_t generation) : slot_(slot), generation_(generation) {}
    constexpr uint32_t slot() const { return slot_; }
    constexpr uint32_t generation() const { return generation_; }
    constexpr explicit operator bool() const { return slot_ != 0; }
    constexpr bool operator==(const PhysicsHandle&) const = default;

private:
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
};

class IPhysicsWorld {
public:
    static constexpr int kIgnoreRaycastLayer = 2;
    static constexpr int kAllLayers = ~0;
    // What a ray cast sees unless told otherwise: every layer but "Ignore Raycast".
    static constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);
    static constexpr float kDefaultMaxDistance = 100000.0f;

    virtual ~IPhysicsWorld() = default;

    // ---- for game code ----
    virtual glm::vec3 Gravity() const = 0;
    virtual void SetGravity(const glm::vec3& gravity) = 0;
    // The nearest collider along the ray within maxDistance whose object's layer
    // is in layerMask. Trigger volumes are passed through unless hitTriggers.
    virtual bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                         float maxDistance = kDefaultMaxDistance, int layerMask = kDefaultRaycastLayers,
                         bool hitTriggers = false) = 0;
    // The two colliders pass through each other and report nothing to each other.
    // The choice lasts until it is undone or one of them is destroyed.
    virtual void IgnoreCollision(Collider& a, Collider& b, bool ignore = true) = 0;
    virtual bool GetIgnoreCollision(const Collider& a, const Collider& b) const = 0;

    // ---- for the physics components (they call these from their own calls) ----
    // A collider, rigid body or character joins the world when it becomes live and
    // leaves when it stops being live; Forget drops every trace of a destroyed one.
    virtual void AddCollider(Collider& collider) = 0;
    virtual void RemoveCollider(Collider& collider) = 0;
    virtual void ForgetCollider(Collider& collider) = 0;
    virtual void AddRigidbody(Rigidbody& body) = 0;
    virtual void RemoveRigidbody(Rigidbody& body) = 0;
    virtual void ForgetRigidbody(Rigidbody& body) = 0;

    virtual glm::vec3 GetVelocity(const Rigidbody& body) = 0;
    virtual void SetVelocity(Rigidbody& body, const glm::vec3& velocity) = 0;
    virtual glm::vec3 GetAngularVelocity(const Rigidbody& body) = 0;
    virtual void SetAngularVelocity(Rigidbody& body, const glm::vec3& velocity) = 0;
    virtual void AddForce(Rigidbody& body, const glm::vec3& force, ForceMode mode) = 0;
    virtual void AddTorque(Rigidbody& body, const glm::vec3& torque, ForceMode mode) = 0;
    virtual bool IsSleeping(const Rigidbody& body) = 0;
    virtual void WakeUp(Rigidbody& body) = 0;

    // Moves a character controller's capsule by the displacement with
    // collide-and-slide, stepping up ledges and refusing steep slopes.
    virtual CharacterMoveResult MoveCharacter(CharacterController& controller,
                                              const glm::vec3& displacement) = 0;
};
