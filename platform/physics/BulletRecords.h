// The physics backend's own records of colliders and rigid bodies, shared by the files of
// BulletPhysics (bookkeeping, shapes, contacts, ray casts, the character mover) and no one else.
#pragma once
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Collider.h"
#include "core/Rigidbody.h"
#include "core/Transform.h"
#include "platform/physics/BulletPhysics.h"

// Collision groups: which kinds of object are worth a pair in the broad phase.
// Static things never pair with each other; character capsules find walls by
// their own sweeps, so they only pair with bodies (to push them) and triggers.
inline constexpr int kGroupDynamic = 1 << 0;
inline constexpr int kGroupStatic = 1 << 1;
inline constexpr int kGroupKinematic = 1 << 2;
inline constexpr int kGroupTrigger = 1 << 4;
inline constexpr int kGroupCharacter = 1 << 5;
inline constexpr int kMaskStatic = kGroupDynamic | kGroupTrigger;
inline constexpr int kMaskDynamic =
    kGroupDynamic | kGroupStatic | kGroupKinematic | kGroupTrigger | kGroupCharacter;
inline constexpr int kMaskKinematic = kGroupDynamic | kGroupTrigger;
inline constexpr int kMaskTrigger = kMaskDynamic;  // a trigger riding on a body also finds static colliders
inline constexpr int kMaskLooseTrigger = kMaskTrigger & ~kGroupStatic;  // one without a body never does
inline constexpr int kMaskCharacter = kGroupDynamic | kGroupTrigger;

// What the user index of our Bullet objects says their user pointer is.
inline constexpr int kTagProxy = 0x50524f58;
inline constexpr int kTagBody = 0x424f4459;

// Solid contacts closer than this start a collision. Bullet keeps a contact a
// little beyond touching and resting bodies hover around zero, so a pair that
// touches stays touching for as long as Bullet keeps any contact of it: a
// jittering resting body does not collide again and again.
inline constexpr float kTouchDistance = 0.01f;
inline constexpr float kMinMass = 1e-3f;

// Whether a collider's world placement changed since the last look: one number
// kept by the transform, so a static collider that stays put costs a compare.
class PoseWatch {
public:
    void Snapshot(const Transform* t) {
        t_ = t;
        parent_ = t ? t->parent() : nullptr;
        version_ = t ? t->worldVersion() : 0;
    }
    bool Changed() const { return !t_ || t_->worldVersion() != version_; }
    bool ParentChanged() const { return !t_ || t_->parent() != parent_; }

private:
    const Transform* t_ = nullptr;
    const Transform* parent_ = nullptr;
    uint64_t version_ = 0;
};

struct BodySettings {
    float mass = -1.0f;
    float drag = -1.0f;
    float angularDrag = -1.0f;
    bool useGravity = true;
    bool kinematic = false;
    int constraints = -1;
    bool operator==(const BodySettings&) const = default;
};

inline BodySettings SettingsOf(const Rigidbody& rb) {
    return {rb.mass,       rb.drag,        rb.angularDrag,
            rb.useGravity, rb.isKinematic, static_cast<int>(rb.EffectiveConstraints())};
}

enum class ProxyKind { Solid, Trigger, Character };
enum class Placement { None, Standalone, Part };

struct PhysicsProxy {
    Collider* collider = nullptr;
    uint64_t serial = 0;
    ProxyKind kind = ProxyKind::Solid;
    Placement placement = Placement::None;
    bool dead = false;
    bool moving = false;  // a standalone object that follows its placement every step
    // A standalone object that has not moved since it was placed: kept out of Bullet's object
    // list (in the broad phase only) and looked at only when its transform says it moved.
    bool resting = false;
    const Transform* restingOn = nullptr;  // its watched transform (compared, never read: it may be gone)
    bool outsideWorldList = false;         // in the broad phase but not in Bullet's list of objects
    bool concave = false;                  // a triangle mesh: static or kinematic only
    std::unique_ptr<btCollisionShape> shape;
    std::vector<btScalar> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    btTransform offset = btTransform::getIdentity();  // the shape in its object's frame (the centre)
    glm::vec3 bakedScale{1.0f};
    // Standalone.
    std::unique_ptr<btCollisionObject> object;
    PoseWatch watch;
    size_t standaloneIndex = 0;
    Rigidbody* attached = nullptr;  // the body a trigger rides on, when it joined
    // Part of a body.
    PhysicsBody* body = nullptr;
    int childIndex = 0;
};

struct PhysicsBody {
    Rigidbody* rb = nullptr;
    uint64_t serial = 0;
    bool dead = false;
    bool shapeDirty = true;
    bool massWarned = false;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<PhysicsProxy*> parts;
    PoseWatch watch;
    BodySettings applied;
    btVector3 preStepVelocity{0, 0, 0};
    // The poses before and after the last step, and whether the placement shows a pose between them.
    btTransform stepFrom = btTransform::getIdentity();
    btTransform stepTo = btTransform::getIdentity();
    bool stepped = false;
    bool between = false;
};

struct BulletPhysics::PairState {
    PhysicsProxy* a = nullptr;  // the lower join serial
    PhysicsProxy* b = nullptr;
    bool trigger = false;
    btVector3 point{0, 0, 0};
    btVector3 normalTowardA{0, 1, 0};
    float separation = 0.0f;
};

struct BulletPhysics::Event {
    enum class Kind { Enter, Stay, Exit, Collide } kind;
    PairState pair;
};

inline bool KeyLess(const PhysicsProxy* a0, const PhysicsProxy* b0, const PhysicsProxy* a1,
                    const PhysicsProxy* b1) {
    return a0->serial != a1->serial ? a0->serial < a1->serial : b0->serial < b1->serial;
}

inline bool IsOurs(const btCollisionObject* o) {
    return o->getUserIndex() == kTagProxy || o->getUserIndex() == kTagBody;
}
inline bool IsCharacterObject(const btCollisionObject* o) {
    return o->getUserIndex() == kTagProxy &&
           static_cast<const PhysicsProxy*>(o->getUserPointer())->kind == ProxyKind::Character;
}
// The collider a contact or hit on a Bullet object belongs to; childIndex
// picks the collider of a body made of several.
inline PhysicsProxy* Resolve(const btCollisionObject* o, int childIndex) {
    if (o->getUserIndex() == kTagProxy) return static_cast<PhysicsProxy*>(o->getUserPointer());
    if (o->getUserIndex() != kTagBody) return nullptr;
    auto* b = static_cast<PhysicsBody*>(o->getUserPointer());
    if (b->parts.empty()) return nullptr;
    if (b->compound && childIndex >= 0 && static_cast<size_t>(childIndex) < b->parts.size())
        return b->parts[static_cast<size_t>(childIndex)];
    return b->parts[0];
}

// Bullet's ignore list keeps duplicates and removes one at a time: keep one entry at most.
inline void SetIgnored(btCollisionObject& self, const btCollisionObject& other, bool ignore) {
    if (ignore) {
        if (self.checkCollideWith(&other)) self.setIgnoreCollisionCheck(&other, true);
    } else {
        for (int guard = 0; guard < 64 && !self.checkCollideWith(&other); ++guard)
            self.setIgnoreCollisionCheck(&other, false);
    }
}

// The body a collider moves with: the one it is a part of, or the one a trigger rides on.
// Ray casts, character hits and the trigger and collision calls all take it from here.
inline Rigidbody* BodyOfProxy(const PhysicsProxy& p) {
    if (p.placement == Placement::Part && p.body) return p.body->rb;
    if (p.attached && p.attached->IsAlive() && p.attached->isActiveAndEnabled()) return p.attached;
    return nullptr;
}

// The body an object of the world moves with: a body itself, a part's body, or the body a
// trigger rides on; null for what stands alone.
inline const Rigidbody* OwnerOf(const btCollisionObject* o) {
    if (o->getUserIndex() == kTagBody) return static_cast<const PhysicsBody*>(o->getUserPointer())->rb;
    if (o->getUserIndex() != kTagProxy) return nullptr;
    const auto* p = static_cast<const PhysicsProxy*>(o->getUserPointer());
    if (p->kind == ProxyKind::Trigger) return p->attached;
    return p->body ? p->body->rb : nullptr;
}

// Which body's components hear what a trigger meets: what the body's solid colliders touch
// concerns the body, but a trigger meeting another trigger is heard on the trigger's own object
// only (a wide sensor on a car is not the car driving into a zone).
inline Rigidbody* HearingBody(const PhysicsProxy& self, const PhysicsProxy& other) {
    if (self.kind == ProxyKind::Trigger && other.kind == ProxyKind::Trigger) return nullptr;
    return BodyOfProxy(self);
}

// Whether a character capsule is stopped by this object.
// Whether an object stops rays and capsules now. A resting collider whose trigger flag code
// changed answers by the flag at once: it is made again as the other kind only when something
// comes near it, since resting colliders are not looked at one by one every step.
inline bool SolidNow(const btCollisionObject* o) {
    if (o->getUserIndex() == kTagProxy) {
        const auto* p = static_cast<const PhysicsProxy*>(o->getUserPointer());
        if (p->resting) return !p->collider->isTrigger;
    }
    return o->hasContactResponse();
}

inline bool BlocksCharacter(const btCollisionObject* self, const btCollisionObject* other) {
    return other != self && IsOurs(other) && SolidNow(other) && self->checkCollideWith(other) &&
           other->checkCollideWith(self);
}
