// Colliders: the shapes objects have in the physics world (box, sphere,
// capsule, triangle mesh), solid or trigger volumes, and what a collision or
// a character controller's hit tells the behaviours of the objects involved.
#pragma once
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/IPhysicsWorld.h"

class Rigidbody;
class CharacterController;

// A collider is live while its object is shown and the component is enabled;
// only then is it part of the world. A collider with no rigid body on its
// object or above it is static; moved by code, it follows its placement.
class Collider : public Behaviour {
public:
    enum class Shape { Box, Sphere, Capsule, Mesh, Character };

    // Trigger volumes report enter / stay / exit and never push anything.
    bool isTrigger = false;

    virtual Shape shape() const = 0;
    // The live rigid body this collider moves with: on its object or the nearest above it.
    Rigidbody* attachedRigidbody() const;

    void OnEnable() override;
    void OnDisable() override;
    ~Collider() override;

    // Calls fn on every live behaviour of the collider's object and, when the
    // collider sits below its rigid body, of the body's object too. This is
    // who hears about triggers and collisions.
    template <class F>
    void ForEachReceiver(F&& fn) const {
        ForEachReceiver(fn, attachedRigidbody());
    }
    // The same, when the caller already knows the collider's rigid body.
    template <class F>
    void ForEachReceiver(F&& fn, const Rigidbody* body) const;

    // The world's record of this collider while it is in the world; set by that world only.
    PhysicsHandle physicsHandle;
    // The world is going away before this collider: forget it.
    void DetachPhysics() {
        world_ = nullptr;
        physicsHandle = {};
    }

protected:
    IPhysicsWorld* world_ = nullptr;
};

class BoxCollider : public Collider {
public:
    glm::vec3 size{1.0f};
    glm::vec3 center{0.0f};
    Shape shape() const override { return Shape::Box; }
    std::string Validate() const override;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    glm::vec3 center{0.0f};
    Shape shape() const override { return Shape::Sphere; }
    std::string Validate() const override;
};

// The axis a capsule's length lies along, in the object's own frame.
enum class CapsuleDirection { X = 0, Y = 1, Z = 2 };

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;  // end to end, caps included; below 2 * radius it is a sphere
    CapsuleDirection direction = CapsuleDirection::Y;
    glm::vec3 center{0.0f};
    Shape shape() const override { return Shape::Capsule; }
    std::string Validate() const override;
};

// Level geometry from triangles in the scene file. A concave mesh is static
// only and cannot be a trigger; a convex one is wrapped in its hull and may be both.
class MeshCollider : public Collider {
public:
    std::vector<glm::vec3> vertices;
    std::vector<int> triangles;  // three vertex indices per triangle
    bool convex = false;
    Shape shape() const override { return Shape::Mesh; }
    std::string Validate() const override;
};

// One contact of a collision.
struct ContactPoint {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // points from the other collider toward this one
    float separation = 0.0f;
};

// What OnCollisionEnter hears: the other side and the first contact.
struct Collision {
    Collider* collider = nullptr;      // the other collider
    GameObject* gameObject = nullptr;  // its object
    Rigidbody* rigidbody = nullptr;    // its rigid body, if any
    ContactPoint contact;
    // This side's velocity minus the other's, from just before the impact.
    glm::vec3 relativeVelocity{0.0f};
};

// What OnControllerColliderHit hears while a character controller moves.
struct ControllerColliderHit {
    CharacterController* controller = nullptr;
    Collider* collider = nullptr;  // what was touched
    GameObject* gameObject = nullptr;
    Rigidbody* rigidbody = nullptr;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // the surface's normal at the point, toward the controller
    glm::vec3 moveDirection{0.0f};
    float moveLength = 0.0f;
};

#include "core/GameObject.h"
#include "core/Rigidbody.h"

template <class F>
void Collider::ForEachReceiver(F&& fn, const Rigidbody* body) const {
    GameObject* own = gameObject();
    auto visit = [&fn](GameObject* go) {
        if (!go || !go->IsAlive() || !go->activeInHierarchy()) return;
        // Calls may add components; the count taken first is enough.
        const auto& comps = go->components();
        const size_t n = comps.size();
        for (size_t i = 0; i < n; ++i) {
            auto* b = dynamic_cast<Behaviour*>(comps[i].get());
            if (b && b->isActiveAndEnabled()) fn(*b);
        }
    };
    visit(own);
    if (body && body->IsAlive() && body->gameObject() != own) visit(body->gameObject());
}
