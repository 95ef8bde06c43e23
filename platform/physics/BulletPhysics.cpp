// The physics world on Bullet. Colliders become Bullet objects when the world
// next flushes: a solid collider joins the nearest rigid body above it (or is
// static), triggers and character capsules are objects of their own. Trigger
// overlaps and contacts come from the world's own narrow phase, read back
// from its contact manifolds after each step, so no pair is tested twice.
#include "platform/physics/BulletPhysics.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>

#include "core/CharacterController.h"
#include "core/Collider.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Rigidbody.h"

namespace {

// Collision groups: which kinds of object are worth a pair in the broad phase.
// Static things never pair with each other; character capsules find walls by
// their own sweeps, so they only pair with bodies (to push them) and triggers.
constexpr int kGroupDynamic = 1 << 0;
constexpr int kGroupStatic = 1 << 1;
constexpr int kGroupKinematic = 1 << 2;
constexpr int kGroupTrigger = 1 << 4;
constexpr int kGroupCharacter = 1 << 5;
constexpr int kMaskStatic = kGroupDynamic | kGroupTrigger;
constexpr int kMaskDynamic = kGroupDynamic | kGroupStatic | kGroupKinematic | kGroupTrigger | kGroupCharacter;
constexpr int kMaskKinematic = kGroupDynamic | kGroupTrigger;
constexpr int kMaskTrigger = kMaskDynamic;  // a trigger riding on a body also finds static colliders
constexpr int kMaskLooseTrigger = kMaskTrigger & ~kGroupStatic;  // one without a body never does
constexpr int kMaskCharacter = kGroupDynamic | kGroupTrigger;

// What the user index of our Bullet objects says their user pointer is.
constexpr int kTagProxy = 0x50524f58;
constexpr int kTagBody = 0x424f4459;

// Solid contacts closer than this start a collision. Bullet keeps a contact a
// little beyond touching and resting bodies hover around zero, so a pair that
// touches stays touching for as long as Bullet keeps any contact of it: a
// jittering resting body does not collide again and again.
constexpr float kTouchDistance = 0.01f;
constexpr float kMinMass = 1e-3f;

btVector3 ToBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
glm::vec3 ToGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion ToBt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
glm::quat ToGlm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}
btTransform Pose(const Transform& t) {
    return btTransform(ToBt(glm::normalize(t.rotation())), ToBt(t.position()));
}

bool SameScale(const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 d = glm::abs(a - b);
    return d.x <= 1e-5f * std::max(1.0f, std::abs(a.x)) && d.y <= 1e-5f * std::max(1.0f, std::abs(a.y)) &&
           d.z <= 1e-5f * std::max(1.0f, std::abs(a.z));
}

// Tells whether a placement (the object's own or any parent's) changed since
// the last look, by comparing local values along the parent chain: much
// cheaper than building world matrices for every static collider every step.
// The first links live inline, so the usual shallow object costs no extra fetch.
class PoseWatch {
public:
    void Snapshot(const Transform* t) {
        count_ = 0;
        deeper_.clear();
        for (; t; t = t->parent()) {
            const Link l{t, t->localPosition, t->localRotation, t->localScale};
            if (count_ < kInline)
                links_[count_] = l;
            else
                deeper_.push_back(l);
            ++count_;
        }
    }
    bool Changed() const {
        if (count_ == 0) return true;
        for (int i = 0; i < count_; ++i) {
            const Link& l = At(i);
            if (l.t->localPosition != l.position || l.t->localRotation != l.rotation ||
                l.t->localScale != l.scale)
                return true;
            if (l.t->parent() != (i + 1 < count_ ? At(i + 1).t : nullptr)) return true;
        }
        return false;
    }
    bool ParentChanged() const {
        if (count_ == 0) return true;
        return At(0).t->parent() != (count_ > 1 ? At(1).t : nullptr);
    }

private:
    struct Link {
        const Transform* t = nullptr;
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 scale{1.0f};
    };
    static constexpr int kInline = 3;
    const Link& At(int i) const {
        return i < kInline ? links_[i] : deeper_[static_cast<size_t>(i - kInline)];
    }
    Link links_[kInline];
    std::vector<Link> deeper_;
    int count_ = 0;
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

BodySettings SettingsOf(const Rigidbody& rb) {
    return {rb.mass,       rb.drag,        rb.angularDrag,
            rb.useGravity, rb.isKinematic, static_cast<int>(rb.EffectiveConstraints())};
}

}  // namespace

enum class ProxyKind { Solid, Trigger, Character };
enum class Placement { None, Standalone, Part };

struct PhysicsProxy {
    Collider* collider = nullptr;
    uint64_t serial = 0;
    ProxyKind kind = ProxyKind::Solid;
    Placement placement = Placement::None;
    bool dead = false;
    bool moving = false;   // a standalone object that follows its placement every step
    bool concave = false;  // a triangle mesh: static or kinematic only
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

namespace {
bool KeyLess(const PhysicsProxy* a0, const PhysicsProxy* b0, const PhysicsProxy* a1, const PhysicsProxy* b1) {
    return a0->serial != a1->serial ? a0->serial < a1->serial : b0->serial < b1->serial;
}

bool IsOurs(const btCollisionObject* o) {
    return o->getUserIndex() == kTagProxy || o->getUserIndex() == kTagBody;
}
bool IsCharacterObject(const btCollisionObject* o) {
    return o->getUserIndex() == kTagProxy &&
           static_cast<const PhysicsProxy*>(o->getUserPointer())->kind == ProxyKind::Character;
}
// The collider a contact or hit on a Bullet object belongs to; childIndex
// picks the collider of a body made of several.
PhysicsProxy* Resolve(const btCollisionObject* o, int childIndex) {
    if (o->getUserIndex() == kTagProxy) return static_cast<PhysicsProxy*>(o->getUserPointer());
    if (o->getUserIndex() != kTagBody) return nullptr;
    auto* b = static_cast<PhysicsBody*>(o->getUserPointer());
    if (b->parts.empty()) return nullptr;
    if (b->compound && childIndex >= 0 && static_cast<size_t>(childIndex) < b->parts.size())
        return b->parts[static_cast<size_t>(childIndex)];
    return b->parts[0];
}

// Bullet's ignore list keeps duplicates and removes one at a time: keep one entry at most.
void SetIgnored(btCollisionObject& self, const btCollisionObject& other, bool ignore) {
    if (ignore) {
        if (self.checkCollideWith(&other)) self.setIgnoreCollisionCheck(&other, true);
    } else {
        for (int guard = 0; guard < 64 && !self.checkCollideWith(&other); ++guard)
            self.setIgnoreCollisionCheck(&other, false);
    }
}

// The rigid body whose object also hears about this collider's pairs.
Rigidbody* BodyOfProxy(const PhysicsProxy& p) {
    if (p.placement == Placement::Part && p.body) return p.body->rb;
    if (p.attached && p.attached->IsAlive() && p.attached->isActiveAndEnabled()) return p.attached;
    return nullptr;
}

// Whether a character capsule is stopped by this object.
bool BlocksCharacter(const btCollisionObject* self, const btCollisionObject* other) {
    return other != self && IsOurs(other) && other->hasContactResponse() && self->checkCollideWith(other) &&
           other->checkCollideWith(self);
}
}  // namespace

// ---------------------------------------------------------------- set-up

BulletPhysics::BulletPhysics(Engine& engine) : engine_(engine) {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                       config_.get());
    world_->setGravity(ToBt(gravity_));
    // Static objects keep their bounds; the ones moved by code are refreshed one by one.
    world_->setForceUpdateAllAabbs(false);
    emptyShape_ = std::make_unique<btEmptyShape>();
}

BulletPhysics::~BulletPhysics() {
    for (auto& [rb, listener] : std::vector(listeners_))
        if (rb->physicsBody && rb->physicsBody->body) listener->BodyDestroyed();
    listeners_.clear();
    for (Collider* c : knownColliders_) c->DetachPhysics();
    for (Rigidbody* rb : knownBodies_) rb->DetachPhysics();
    for (auto& b : bodies_)
        if (b->body) world_->removeRigidBody(b->body.get());
    for (auto& p : proxies_)
        if (p->object) world_->removeCollisionObject(p->object.get());
    bodies_.clear();
    proxies_.clear();
    deadBodies_.clear();
    deadProxies_.clear();
    world_.reset();
    solver_.reset();
    broadphase_.reset();
    dispatcher_.reset();
    config_.reset();
}

size_t BulletPhysics::PairCount() const {
    return pairs_.size();
}

// ---------------------------------------------------------------- gravity

glm::vec3 BulletPhysics::Gravity() const {
    return gravity_;
}

void BulletPhysics::SetGravity(const glm::vec3& gravity) {
    gravity_ = gravity;
    world_->setGravity(ToBt(gravity));
    // Bullet hands gravity to bodies as they join; the ones already in take it here.
    for (auto& b : bodies_) {
        if (!b->body || !b->rb->useGravity || b->rb->isKinematic) continue;
        b->body->setGravity(ToBt(gravity));
        b->body->activate(true);
    }
}

// ---------------------------------------------------------------- joining and leaving

PhysicsProxy* BulletPhysics::ProxyOf(const Collider& c) const {
    return c.physicsProxy;
}

PhysicsBody* BulletPhysics::BodyRecord(const Rigidbody& rb) {
    Flush();
    return rb.physicsBody;
}

btRigidBody* BulletPhysics::BodyOf(const Rigidbody& rb) {
    PhysicsBody* b = BodyRecord(rb);
    return b ? b->body.get() : nullptr;
}

PhysicsBody* BulletPhysics::FindOwner(const Collider& c) const {
    for (Transform* t = c.transform(); t; t = t->parent()) {
        for (const auto& comp : t->gameObject()->components()) {
            auto* rb = dynamic_cast<Rigidbody*>(comp.get());
            if (rb && rb->IsAlive() && rb->physicsBody && !rb->physicsBody->dead) return rb->physicsBody;
        }
    }
    return nullptr;
}

void BulletPhysics::AddCollider(Collider& c) {
    knownColliders_.insert(&c);
    if (c.physicsProxy) return;
    auto p = std::make_unique<PhysicsProxy>();
    p->collider = &c;
    p->serial = nextSerial_++;
    p->kind = c.shape() == Collider::Shape::Character ? ProxyKind::Character
              : c.isTrigger                           ? ProxyKind::Trigger
                                                      : ProxyKind::Solid;
    c.physicsProxy = p.get();
    unplaced_.push_back(p.get());
    proxies_.push_back(std::move(p));
    dirty_ = true;
}

void BulletPhysics::RemoveCollider(Collider& c) {
    if (PhysicsProxy* p = c.physicsProxy) DropProxy(*p, true);
}

void BulletPhysics::ForgetCollider(Collider& c) {
    knownColliders_.erase(&c);
    if (PhysicsProxy* p = c.physicsProxy) DropProxy(*p, false);
    for (auto it = ignored_.begin(); it != ignored_.end();) {
        if (it->first == &c || it->second == &c)
            it = ignored_.erase(it);
        else
            ++it;
    }
}

void BulletPhysics::DropProxy(PhysicsProxy& p, bool sendExits) {
    Unplace(p);
    p.dead = true;
    p.collider->physicsProxy = nullptr;
    unplaced_.erase(std::remove(unplaced_.begin(), unplaced_.end(), &p), unplaced_.end());
    for (auto it = proxies_.begin(); it != proxies_.end(); ++it) {
        if (it->get() == &p) {
            deadProxies_.push_back(std::move(*it));
            proxies_.erase(it);
            break;
        }
    }
    RemovePairsOf(p, sendExits);
}

void BulletPhysics::AddRigidbody(Rigidbody& rb) {
    knownBodies_.insert(&rb);
    if (rb.physicsBody) return;
    auto b = std::make_unique<PhysicsBody>();
    b->rb = &rb;
    b->serial = nextSerial_++;
    rb.physicsBody = b.get();
    bodies_.push_back(std::move(b));
    // Solid colliders already in the world at or below this object now move with
    // it (unless a nearer body below claims them), and triggers there ride on it.
    for (Collider* c : rb.gameObject()->GetComponentsInChildren<Collider>()) {
        PhysicsProxy* p = c->physicsProxy;
        if (!p || p->kind == ProxyKind::Character || p->placement == Placement::None) continue;
        if (p->kind == ProxyKind::Solid && FindOwner(*c) == p->body) continue;
        Unplace(*p);
        unplaced_.push_back(p);
    }
    dirty_ = true;
}

void BulletPhysics::RemoveRigidbody(Rigidbody& rb) {
    if (PhysicsBody* b = rb.physicsBody) DropBody(*b);
}

void BulletPhysics::ForgetRigidbody(Rigidbody& rb) {
    knownBodies_.erase(&rb);
    if (PhysicsBody* b = rb.physicsBody) DropBody(*b);
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [&rb](const auto& entry) { return entry.first == &rb; }),
                     listeners_.end());
}

void BulletPhysics::DropBody(PhysicsBody& b) {
    UnbuildBody(b);
    b.rb->physicsBody = nullptr;
    b.dead = true;
    // Its colliders find a new place: a body further up, or static.
    for (PhysicsProxy* p : b.parts) {
        p->placement = Placement::None;
        p->body = nullptr;
        unplaced_.push_back(p);
    }
    b.parts.clear();
    // Triggers that rode on it find their new footing too.
    std::vector<PhysicsProxy*> riders;
    for (PhysicsProxy* p : standalone_)
        if (p->attached == b.rb) riders.push_back(p);
    for (PhysicsProxy* p : riders) {
        Unplace(*p);
        p->attached = nullptr;
        unplaced_.push_back(p);
    }
    for (auto it = bodies_.begin(); it != bodies_.end(); ++it) {
        if (it->get() == &b) {
            deadBodies_.push_back(std::move(*it));
            bodies_.erase(it);
            break;
        }
    }
    dirty_ = true;
}

void BulletPhysics::Flush() {
    if (dirty_) {
        dirty_ = false;
        std::vector<PhysicsProxy*> waiting;
        waiting.swap(unplaced_);
        for (PhysicsProxy* p : waiting)
            if (!p->dead && p->placement == Placement::None) Place(*p);
        for (auto& b : bodies_)
            if (!b->dead && b->shapeDirty) BuildBody(*b);
    }
    // Records of colliders and bodies that left stay readable until no call
    // that may still hold them is running.
    if (dispatchDepth_ == 0) {
        deadProxies_.clear();
        deadBodies_.clear();
    }
}

// ---------------------------------------------------------------- shapes and objects

bool BulletPhysics::BuildShape(PhysicsProxy& p) {
    Collider& c = *p.collider;
    const glm::vec3 scale = c.transform()->lossyScale();
    const glm::vec3 s = glm::abs(scale);
    p.bakedScale = scale;
    p.concave = false;
    p.meshArray.reset();
    glm::vec3 center(0.0f);
    std::unique_ptr<btCollisionShape> shape;
    switch (c.shape()) {
        case Collider::Shape::Box: {
            auto& box = static_cast<BoxCollider&>(c);
            glm::vec3 half = glm::max(box.size * s * 0.5f, glm::vec3(0.005f));
            auto b = std::make_unique<btBoxShape>(ToBt(half));
            // Thin boxes get a margin that fits inside them.
            b->setMargin(std::min(0.04f, 0.5f * std::min({half.x, half.y, half.z})));
            shape = std::move(b);
            center = box.center;
            break;
        }
        case Collider::Shape::Sphere: {
            auto& sphere = static_cast<SphereCollider&>(c);
            shape =
                std::make_unique<btSphereShape>(std::max(sphere.radius * std::max({s.x, s.y, s.z}), 0.001f));
            center = sphere.center;
            break;
        }
        case Collider::Shape::Capsule: {
            auto& cap = static_cast<CapsuleCollider&>(c);
            const int axis = static_cast<int>(cap.direction);
            const float along = s[axis];
            const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
            const float radius = std::max(cap.radius * across, 0.001f);
            const float cylinder = std::max(cap.height * along - 2.0f * radius, 0.0f);
            if (axis == 0)
                shape = std::make_unique<btCapsuleShapeX>(radius, cylinder);
            else if (axis == 1)
                shape = std::make_unique<btCapsuleShape>(radius, cylinder);
            else
                shape = std::make_unique<btCapsuleShapeZ>(radius, cylinder);
            center = cap.center;
            break;
        }
        case Collider::Shape::Character: {
            auto& cc = static_cast<CharacterController&>(c);
            // The capsule stays upright whatever the object's rotation.
            const float radius = std::max(cc.radius * std::max(s.x, s.z), 0.001f);
            const float cylinder = std::max(cc.height * s.y - 2.0f * radius, 0.0f);
            shape = std::make_unique<btCapsuleShape>(radius, cylinder);
            center = cc.center;
            break;
        }
        case Collider::Shape::Mesh: {
            auto& mesh = static_cast<MeshCollider&>(c);
            if (mesh.triangles.size() < 3 || mesh.triangles.size() % 3 != 0) {
                Log::Error("MeshCollider on " + c.gameObject()->Path() + ": needs whole triangles");
                return false;
            }
            for (int idx : mesh.triangles)
                if (idx < 0 || static_cast<size_t>(idx) >= mesh.vertices.size()) {
                    Log::Error("MeshCollider on " + c.gameObject()->Path() +
                               ": a triangle index is out of range");
                    return false;
                }
            if (mesh.convex) {
                // Bullet keeps a margin around a hull; shrink the hull by it so the
                // surface stays where the vertices say.
                std::vector<float> coords;
                coords.reserve(mesh.vertices.size() * 3);
                for (const glm::vec3& v : mesh.vertices) {
                    const glm::vec3 w = v * scale;
                    coords.insert(coords.end(), {w.x, w.y, w.z});
                }
                btConvexHullComputer computer;
                const btScalar shrunk =
                    computer.compute(coords.data(), 3 * static_cast<int>(sizeof(float)),
                                     static_cast<int>(mesh.vertices.size()), 0.04f, 0.25f);
                auto hull = std::make_unique<btConvexHullShape>();
                if (shrunk >= 0.0f && computer.vertices.size() > 0) {
                    for (int i = 0; i < computer.vertices.size(); ++i)
                        hull->addPoint(computer.vertices[i], false);
                    hull->setMargin(shrunk);
                } else {
                    for (size_t i = 0; i < mesh.vertices.size(); ++i)
                        hull->addPoint(btVector3(coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]), false);
                    hull->setMargin(0.0f);  // flat or degenerate: no room for a margin inside
                }
                hull->recalcLocalAabb();
                shape = std::move(hull);
            } else {
                p.meshVertices.clear();
                p.meshVertices.reserve(mesh.vertices.size() * 3);
                for (const glm::vec3& v : mesh.vertices) {
                    const glm::vec3 w = v * scale;
                    p.meshVertices.insert(p.meshVertices.end(), {w.x, w.y, w.z});
                }
                p.meshIndices = mesh.triangles;
                p.meshArray = std::make_unique<btTriangleIndexVertexArray>(
                    static_cast<int>(p.meshIndices.size() / 3), p.meshIndices.data(),
                    3 * static_cast<int>(sizeof(int)), static_cast<int>(mesh.vertices.size()),
                    p.meshVertices.data(), 3 * static_cast<int>(sizeof(btScalar)));
                shape = std::make_unique<btBvhTriangleMeshShape>(p.meshArray.get(), true);
                p.concave = true;
            }
            break;
        }
    }
    p.shape = std::move(shape);
    p.offset = btTransform(btQuaternion::getIdentity(), ToBt(center * scale));
    return true;
}

void BulletPhysics::Place(PhysicsProxy& p) {
    if (!BuildShape(p)) return;
    if (p.kind == ProxyKind::Solid) {
        if (PhysicsBody* owner = FindOwner(*p.collider)) {
            if (p.concave && !owner->rb->isKinematic) {
                Log::Error("MeshCollider on " + p.collider->gameObject()->Path() +
                           ": a concave mesh cannot move with a dynamic rigid body; it is left out");
                return;
            }
            p.placement = Placement::Part;
            p.body = owner;
            owner->parts.push_back(&p);
            owner->shapeDirty = true;
            dirty_ = true;
            return;
        }
    }
    PlaceStandalone(p);
}

void BulletPhysics::PlaceStandalone(PhysicsProxy& p) {
    Collider& c = *p.collider;
    if (p.kind == ProxyKind::Trigger)
        p.object = std::make_unique<btGhostObject>();
    else
        p.object = std::make_unique<btCollisionObject>();
    btCollisionObject* o = p.object.get();
    o->setCollisionShape(p.shape.get());
    o->setWorldTransform(Pose(*c.transform()) * p.offset);
    o->setUserPointer(&p);
    o->setUserIndex(kTagProxy);
    int group = kGroupStatic, mask = kMaskStatic;
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    // Triggers that ride on a body follow it from the start.
    p.attached = p.kind == ProxyKind::Trigger ? c.attachedRigidbody() : nullptr;
    p.moving = p.kind == ProxyKind::Character || p.attached;
    if (p.moving) flags = btCollisionObject::CF_KINEMATIC_OBJECT;
    if (p.kind == ProxyKind::Trigger) {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        group = kGroupTrigger;
        mask = p.attached ? kMaskTrigger : kMaskLooseTrigger;
    } else if (p.kind == ProxyKind::Character) {
        flags |= btCollisionObject::CF_CHARACTER_OBJECT;
        group = kGroupCharacter;
        mask = kMaskCharacter;
    }
    o->setCollisionFlags(flags);
    world_->addCollisionObject(o, group, mask);
    // Asleep, a static object costs nothing against other sleeping things.
    o->forceActivationState(p.moving ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    p.placement = Placement::Standalone;
    p.watch.Snapshot(c.transform());
    p.standaloneIndex = standalone_.size();
    standalone_.push_back(&p);
    RefreshIgnores(c);
}

void BulletPhysics::MakeMoving(PhysicsProxy& p) {
    if (p.moving || !p.object) return;
    p.moving = true;
    btCollisionObject* o = p.object.get();
    int flags = o->getCollisionFlags();
    flags &= ~btCollisionObject::CF_STATIC_OBJECT;
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    o->setCollisionFlags(flags);
    o->forceActivationState(DISABLE_DEACTIVATION);
    if (p.kind == ProxyKind::Solid && o->getBroadphaseHandle()) {
        o->getBroadphaseHandle()->m_collisionFilterGroup = kGroupKinematic;
        o->getBroadphaseHandle()->m_collisionFilterMask = kMaskKinematic;
    }
}

void BulletPhysics::Unplace(PhysicsProxy& p) {
    if (p.placement == Placement::Standalone) {
        btCollisionObject* o = p.object.get();
        // Partners must not keep this object's address on their ignore lists.
        for (auto& [x, y] : ignored_) {
            const Collider* other = x == p.collider ? y : y == p.collider ? x : nullptr;
            if (!other || !other->physicsProxy) continue;
            if (btCollisionObject* oo = ObjectOf(*other->physicsProxy)) SetIgnored(*oo, *o, false);
        }
        world_->removeCollisionObject(o);
        p.object.reset();
        // Swap-remove from the list of objects of their own.
        PhysicsProxy* last = standalone_.back();
        standalone_[p.standaloneIndex] = last;
        last->standaloneIndex = p.standaloneIndex;
        standalone_.pop_back();
    } else if (p.placement == Placement::Part) {
        PhysicsBody* b = p.body;
        // The body's compound holds this collider's shape: take the body out now, rebuild it on the next
        // flush.
        UnbuildBody(*b);
        b->parts.erase(std::remove(b->parts.begin(), b->parts.end(), &p), b->parts.end());
        b->shapeDirty = true;
        dirty_ = true;
        p.body = nullptr;
    }
    p.placement = Placement::None;
}

btCollisionObject* BulletPhysics::ObjectOf(const PhysicsProxy& p) const {
    if (p.placement == Placement::Standalone) return p.object.get();
    if (p.placement == Placement::Part && p.body) return p.body->body.get();
    return nullptr;
}

void BulletPhysics::BuildBody(PhysicsBody& b) {
    UnbuildBody(b);
    b.shapeDirty = false;
    Rigidbody& rb = *b.rb;
    const btTransform pose = Pose(*rb.transform());
    const btTransform inverse = pose.inverse();
    btCollisionShape* shape = emptyShape_.get();
    if (b.parts.size() == 1) {
        PhysicsProxy& p = *b.parts[0];
        const btTransform rel = inverse * Pose(*p.collider->transform()) * p.offset;
        const bool identity =
            rel.getOrigin().length2() < 1e-12f && std::abs(std::abs(rel.getRotation().w()) - 1.0f) < 1e-6f;
        if (identity) {
            shape = p.shape.get();
            p.childIndex = 0;
        }
    }
    if (shape == emptyShape_.get() && !b.parts.empty()) {
        b.compound = std::make_unique<btCompoundShape>(b.parts.size() > 8, static_cast<int>(b.parts.size()));
        for (size_t i = 0; i < b.parts.size(); ++i) {
            PhysicsProxy& p = *b.parts[i];
            b.compound->addChildShape(inverse * Pose(*p.collider->transform()) * p.offset, p.shape.get());
            p.childIndex = static_cast<int>(i);
        }
        shape = b.compound.get();
    }
    const bool kinematic = rb.isKinematic;
    const float mass = kinematic ? 0.0f : std::max(rb.mass, kMinMass);
    btVector3 inertia(0, 0, 0);
    if (!kinematic) {
        if (shape == emptyShape_.get())
            inertia = btVector3(1, 1, 1) * (0.1f * mass);
        else
            shape->calculateLocalInertia(mass, inertia);
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = pose;
    b.body = std::make_unique<btRigidBody>(info);
    btRigidBody* body = b.body.get();
    body->setUserPointer(&b);
    body->setUserIndex(kTagBody);
    int group = kGroupDynamic, mask = kMaskDynamic;
    if (kinematic) {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        group = kGroupKinematic;
        mask = kMaskKinematic;
    }
    if (b.parts.empty()) mask = 0;  // nothing to touch with
    world_->addRigidBody(body, group, mask);
    if (kinematic) body->forceActivationState(DISABLE_DEACTIVATION);
    ApplySettings(b, true);
    if (!kinematic) {
        body->setLinearVelocity(ToBt(rb.storedVelocity) * body->getLinearFactor());
        body->setAngularVelocity(ToBt(rb.storedAngularVelocity) * body->getAngularFactor());
    }
    b.watch.Snapshot(rb.transform());
    for (PhysicsProxy* p : b.parts) RefreshIgnores(*p->collider);
    for (auto& [owner, listener] : std::vector(listeners_))
        if (owner == &rb && b.body) listener->BodyCreated(*b.body);
}

void BulletPhysics::UnbuildBody(PhysicsBody& b) {
    if (!b.body) return;
    for (auto& [owner, listener] : std::vector(listeners_))
        if (owner == b.rb) listener->BodyDestroyed();
    btRigidBody* body = b.body.get();
    if (!b.rb->isKinematic && !body->isStaticOrKinematicObject()) {
        b.rb->storedVelocity = ToGlm(body->getLinearVelocity());
        b.rb->storedAngularVelocity = ToGlm(body->getAngularVelocity());
    }
    for (PhysicsProxy* p : b.parts) {
        for (auto& [x, y] : ignored_) {
            const Collider* other = x == p->collider ? y : y == p->collider ? x : nullptr;
            if (!other || !other->physicsProxy) continue;
            if (btCollisionObject* oo = ObjectOf(*other->physicsProxy)) SetIgnored(*oo, *body, false);
        }
    }
    world_->removeRigidBody(body);
    b.body.reset();
    b.compound.reset();
    b.shapeDirty = true;
    dirty_ = true;
}

void BulletPhysics::ApplySettings(PhysicsBody& b, bool force) {
    Rigidbody& rb = *b.rb;
    const BodySettings now = SettingsOf(rb);
    if (!force && now == b.applied) return;
    if (!force && now.kinematic != b.applied.kinematic) {
        // Kinematic and dynamic bodies sit in different lists and groups: rebuild.
        BuildBody(b);
        return;
    }
    btRigidBody* body = b.body.get();
    if (!body) return;
    if (!rb.isKinematic && (force || now.mass != b.applied.mass)) {
        float mass = rb.mass;
        if (!(mass > 0.0f)) {
            if (!b.massWarned)
                Log::Error("Rigidbody on " + rb.gameObject()->Path() + ": mass must be above 0; using " +
                           std::to_string(kMinMass));
            b.massWarned = true;
            mass = kMinMass;
        }
        btVector3 inertia(1, 1, 1);
        btCollisionShape* shape = body->getCollisionShape();
        if (shape == emptyShape_.get())
            inertia *= 0.1f * mass;
        else
            shape->calculateLocalInertia(mass, inertia);
        body->setMassProps(mass, inertia);
        body->updateInertiaTensor();
    }
    if (force || now.drag != b.applied.drag || now.angularDrag != b.applied.angularDrag) {
        const float lin = 1.0f - std::exp(-std::max(rb.drag, 0.0f));
        const float ang = 1.0f - std::exp(-std::max(rb.angularDrag, 0.0f));
        body->setDamping(lin, ang);
    }
    if (force || now.useGravity != b.applied.useGravity) {
        if (rb.useGravity && !rb.isKinematic) {
            body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(ToBt(gravity_));
        } else {
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(btVector3(0, 0, 0));
        }
    }
    if (force || now.constraints != b.applied.constraints) {
        const RigidbodyConstraints c = rb.EffectiveConstraints();
        auto free = [c](RigidbodyConstraints axis) { return Any(c & axis) ? 0.0f : 1.0f; };
        body->setLinearFactor(btVector3(free(RigidbodyConstraints::FreezePositionX),
                                        free(RigidbodyConstraints::FreezePositionY),
                                        free(RigidbodyConstraints::FreezePositionZ)));
        body->setAngularFactor(btVector3(free(RigidbodyConstraints::FreezeRotationX),
                                         free(RigidbodyConstraints::FreezeRotationY),
                                         free(RigidbodyConstraints::FreezeRotationZ)));
        if (!rb.isKinematic) {
            body->setLinearVelocity(body->getLinearVelocity() * body->getLinearFactor());
            body->setAngularVelocity(body->getAngularVelocity() * body->getAngularFactor());
        }
    }
    if (!force) body->activate(true);
    b.applied = now;
}

// ---------------------------------------------------------------- ignoring pairs

bool BulletPhysics::IsIgnored(const Collider* a, const Collider* b) const {
    return ignored_.count(a < b ? std::make_pair(a, b) : std::make_pair(b, a)) != 0;
}

bool BulletPhysics::GetIgnoreCollision(const Collider& a, const Collider& b) const {
    return IsIgnored(&a, &b);
}

void BulletPhysics::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    if (&a == &b) return;
    const auto key = &a < &b ? std::make_pair<const Collider*, const Collider*>(&a, &b)
                             : std::make_pair<const Collider*, const Collider*>(&b, &a);
    if (ignore)
        ignored_.insert(key);
    else
        ignored_.erase(key);
    Flush();
    if (!a.physicsProxy || !b.physicsProxy) return;
    SyncIgnore(ObjectOf(*a.physicsProxy), ObjectOf(*b.physicsProxy));
}

void BulletPhysics::RefreshIgnores(const Collider& c) {
    if (ignored_.empty() || !c.physicsProxy) return;
    for (auto& [x, y] : ignored_) {
        if (x != &c && y != &c) continue;
        if (!x->physicsProxy || !y->physicsProxy) continue;
        SyncIgnore(ObjectOf(*x->physicsProxy), ObjectOf(*y->physicsProxy));
    }
}

void BulletPhysics::SyncIgnore(btCollisionObject* a, btCollisionObject* b) {
    if (!a || !b || a == b) return;
    // Bullet ignores whole objects; a body made of several colliders ignores
    // the other side with all of them. The trigger and collision calls still
    // follow the exact colliders.
    bool want = false;
    for (auto& [x, y] : ignored_) {
        if (!x->physicsProxy || !y->physicsProxy) continue;
        btCollisionObject* ox = ObjectOf(*x->physicsProxy);
        btCollisionObject* oy = ObjectOf(*y->physicsProxy);
        if ((ox == a && oy == b) || (ox == b && oy == a)) {
            want = true;
            break;
        }
    }
    SetIgnored(*a, *b, want);
    SetIgnored(*b, *a, want);
    if (want && a->getBroadphaseHandle() && b->getBroadphaseHandle()) {
        btOverlappingPairCache* cache = broadphase_->getOverlappingPairCache();
        if (btBroadphasePair* pair = cache->findPair(a->getBroadphaseHandle(), b->getBroadphaseHandle()))
            cache->cleanOverlappingPair(*pair, dispatcher_.get());
    }
}

// ---------------------------------------------------------------- bodies

glm::vec3 BulletPhysics::GetVelocity(const Rigidbody& rb) {
    PhysicsBody* b = BodyRecord(rb);
    if (!b || !b->body || rb.isKinematic)
        return b && b->body ? ToGlm(b->body->getLinearVelocity()) : rb.storedVelocity;
    return ToGlm(b->body->getLinearVelocity());
}

void BulletPhysics::SetVelocity(Rigidbody& rb, const glm::vec3& v) {
    PhysicsBody* b = BodyRecord(rb);
    if (!b || !b->body) {
        rb.storedVelocity = v;
        return;
    }
    if (rb.isKinematic) return;
    b->body->setLinearVelocity(ToBt(v) * b->body->getLinearFactor());
    b->body->activate(true);
}

glm::vec3 BulletPhysics::GetAngularVelocity(const Rigidbody& rb) {
    PhysicsBody* b = BodyRecord(rb);
    return b && b->body ? ToGlm(b->body->getAngularVelocity()) : rb.storedAngularVelocity;
}

void BulletPhysics::SetAngularVelocity(Rigidbody& rb, const glm::vec3& w) {
    PhysicsBody* b = BodyRecord(rb);
    if (!b || !b->body) {
        rb.storedAngularVelocity = w;
        return;
    }
    if (rb.isKinematic) return;
    b->body->setAngularVelocity(ToBt(w) * b->body->getAngularFactor());
    b->body->activate(true);
}

void BulletPhysics::AddForce(Rigidbody& rb, const glm::vec3& force, ForceMode mode) {
    PhysicsBody* b = BodyRecord(rb);
    if (!b || !b->body || rb.isKinematic) return;
    btRigidBody* body = b->body.get();
    const btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force:
            body->applyCentralForce(f);
            break;
        case ForceMode::Acceleration:
            body->applyCentralForce(f * body->getMass());
            break;
        case ForceMode::Impulse:
            body->applyCentralImpulse(f);
            break;
        case ForceMode::VelocityChange:
            body->setLinearVelocity(body->getLinearVelocity() + f * body->getLinearFactor());
            break;
    }
    body->activate(true);
}

void BulletPhysics::AddTorque(Rigidbody& rb, const glm::vec3& torque, ForceMode mode) {
    PhysicsBody* b = BodyRecord(rb);
    if (!b || !b->body || rb.isKinematic) return;
    btRigidBody* body = b->body.get();
    const btVector3 t = ToBt(torque);
    // The world inertia, for the kinds that leave the body's resistance out.
    auto inertiaTimes = [body](const btVector3& v) {
        const btMatrix3x3& basis = body->getWorldTransform().getBasis();
        const btVector3 inv = body->getInvInertiaDiagLocal();
        btVector3 local = v * basis;  // into the body's frame
        for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
        return basis * local;
    };
    switch (mode) {
        case ForceMode::Force:
            body->applyTorque(t);
            break;
        case ForceMode::Acceleration:
            body->applyTorque(inertiaTimes(t));
            break;
        case ForceMode::Impulse:
            body->applyTorqueImpulse(t);
            break;
        case ForceMode::VelocityChange:
            body->setAngularVelocity(body->getAngularVelocity() + t * body->getAngularFactor());
            break;
    }
    body->activate(true);
}

bool BulletPhysics::IsSleeping(const Rigidbody& rb) {
    PhysicsBody* b = BodyRecord(rb);
    return b && b->body && !rb.isKinematic && !b->body->isActive();
}

void BulletPhysics::WakeUp(Rigidbody& rb) {
    PhysicsBody* b = BodyRecord(rb);
    if (b && b->body) b->body->activate(true);
}

void BulletPhysics::AttachListener(Rigidbody& rb, BulletBodyListener* listener) {
    listeners_.emplace_back(&rb, listener);
    if (btRigidBody* body = BodyOf(rb)) listener->BodyCreated(*body);
}

void BulletPhysics::DetachListener(Rigidbody& rb, BulletBodyListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), std::make_pair(&rb, listener)),
                     listeners_.end());
}

// ---------------------------------------------------------------- the step

void BulletPhysics::Step(float dt) {
    if (!(dt > 0.0f)) return;
    Flush();
    SyncIn();
    // By index: a listener may come or go during the calls.
    for (size_t k = 0; k < listeners_.size(); ++k) {
        auto [rb, listener] = listeners_[k];
        if (rb->physicsBody && rb->physicsBody->body) listener->PreStep(dt);
    }
    world_->stepSimulation(dt, 0, dt);
    SyncOut();
    for (size_t k = 0; k < listeners_.size(); ++k) {
        auto [rb, listener] = listeners_[k];
        if (rb->physicsBody && rb->physicsBody->body) listener->PostStep(dt);
    }

    // What touches now, against what touched after the last step.
    std::vector<PairState>& now = scratchPairs_;
    GatherPairs(now);
    std::vector<Event> events;
    events.swap(scratchEvents_);
    events.clear();
    size_t i = 0, j = 0;
    while (i < pairs_.size() || j < now.size()) {
        const bool takeOld =
            j == now.size() || (i < pairs_.size() && KeyLess(pairs_[i].a, pairs_[i].b, now[j].a, now[j].b));
        const bool takeNew =
            i == pairs_.size() || (j < now.size() && KeyLess(now[j].a, now[j].b, pairs_[i].a, pairs_[i].b));
        if (takeOld) {
            if (pairs_[i].trigger) events.push_back({Event::Kind::Exit, pairs_[i]});
            ++i;
        } else if (takeNew) {
            if (now[j].trigger) {
                events.push_back({Event::Kind::Enter, now[j]});
            } else if (now[j].separation <= kTouchDistance) {
                events.push_back({Event::Kind::Collide, now[j]});
            } else {
                now[j].a = nullptr;  // near but not touching yet: not a pair
            }
            ++j;
        } else {
            if (now[j].trigger) {
                if (pairs_[i].trigger)
                    events.push_back({Event::Kind::Stay, now[j]});
                else
                    events.push_back({Event::Kind::Enter, now[j]});
            }
            ++i;
            ++j;
        }
    }
    now.erase(std::remove_if(now.begin(), now.end(), [](const PairState& p) { return p.a == nullptr; }),
              now.end());
    pairs_.swap(now);
    Dispatch(events);
    scratchEvents_.swap(events);  // keeps the storage for the next step
}

void BulletPhysics::SyncIn() {
    // Bodies: settings changed by code, placements moved by code, and the
    // velocity from before the step (a collision reports the impact speed).
    for (auto& bp : bodies_) {
        PhysicsBody& b = *bp;
        if (!b.body) continue;
        for (size_t k = 0; k < b.parts.size(); ++k) {
            PhysicsProxy* part = b.parts[k];
            if (!part->collider->isTrigger) continue;
            // Became a trigger: it leaves the body and stands alone.
            Unplace(*part);
            part->kind = ProxyKind::Trigger;
            unplaced_.push_back(part);
            dirty_ = true;
            break;  // the parts list changed; the rest is seen next step
        }
        if (!b.body) continue;
        ApplySettings(b, false);
        if (!b.body) continue;
        btRigidBody* body = b.body.get();
        b.preStepVelocity = body->getLinearVelocity();
        if (!b.watch.Changed()) continue;
        const btTransform pose = Pose(*b.rb->transform());
        // A kinematic body: Bullet derives its velocity from this move, so it pushes properly.
        body->setWorldTransform(pose);
        if (!b.rb->isKinematic) {
            body->setInterpolationWorldTransform(pose);
            body->activate(true);
        }
        b.watch.Snapshot(b.rb->transform());
    }
    // Objects of their own: static colliders, triggers, character capsules.
    for (size_t k = 0; k < standalone_.size(); ++k) {
        PhysicsProxy& p = *standalone_[k];
        if (p.kind != ProxyKind::Character && p.collider->isTrigger != (p.kind == ProxyKind::Trigger)) {
            // A collider that became or stopped being a trigger is a different Bullet object.
            RemovePairsOf(p, true);
            if (p.dead) {  // a call on its way out destroyed it: it is off this list already
                --k;
                continue;
            }
            Unplace(p);
            p.kind = p.collider->isTrigger ? ProxyKind::Trigger : ProxyKind::Solid;
            unplaced_.push_back(&p);
            dirty_ = true;
            --k;  // Unplace took it off this list
            continue;
        }
        if (!p.watch.Changed()) continue;
        Transform* t = p.collider->transform();
        if (p.kind == ProxyKind::Solid && p.watch.ParentChanged() && FindOwner(*p.collider)) {
            // Moved under a rigid body: it becomes part of it.
            Unplace(p);
            unplaced_.push_back(&p);
            dirty_ = true;
            --k;
            continue;
        }
        btCollisionObject* o = p.object.get();
        if (!SameScale(t->lossyScale(), p.bakedScale)) {
            std::unique_ptr<btCollisionShape> old = std::move(p.shape);
            auto oldArray = std::move(p.meshArray);
            std::vector<btScalar> oldVertices = p.meshVertices;
            std::vector<int> oldIndices = p.meshIndices;
            if (BuildShape(p)) {
                o->setCollisionShape(p.shape.get());
                broadphase_->getOverlappingPairCache()->cleanProxyFromPairs(o->getBroadphaseHandle(),
                                                                            dispatcher_.get());
            } else {
                p.shape = std::move(old);
                p.meshArray = std::move(oldArray);
                p.meshVertices = std::move(oldVertices);
                p.meshIndices = std::move(oldIndices);
            }
        }
        o->setWorldTransform(Pose(*t) * p.offset);
        if (p.kind != ProxyKind::Character) MakeMoving(p);
        world_->updateSingleAabb(o);
        p.watch.Snapshot(t);
    }
    Flush();
}

void BulletPhysics::SyncOut() {
    for (auto& bp : bodies_) {
        PhysicsBody& b = *bp;
        if (!b.body || b.rb->isKinematic || !b.body->isActive()) continue;
        const btTransform& t = b.body->getWorldTransform();
        Transform* tr = b.rb->transform();
        tr->SetPosition(ToGlm(t.getOrigin()));
        tr->SetRotation(glm::normalize(ToGlm(t.getRotation())));
        b.watch.Snapshot(tr);
    }
}

void BulletPhysics::GatherPairs(std::vector<PairState>& out) {
    out.clear();
    const int count = dispatcher_->getNumManifolds();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (!IsOurs(o0) || !IsOurs(o1)) continue;
        const bool trigger = !o0->hasContactResponse() || !o1->hasContactResponse();
        // A character's touches are its move's hits, not collisions.
        if (!trigger && (IsCharacterObject(o0) || IsCharacterObject(o1))) continue;
        // Only compounds can put several colliders into one manifold.
        const bool several = (o0->getUserIndex() == kTagBody &&
                              static_cast<const PhysicsBody*>(o0->getUserPointer())->compound) ||
                             (o1->getUserIndex() == kTagBody &&
                              static_cast<const PhysicsBody*>(o1->getUserPointer())->compound);
        // One collider pair per manifold unless a compound is involved: then
        // every point may name its own pair. Either way the deepest point speaks for its pair.
        const size_t first = out.size();
        for (int k = 0; k < points; ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            const float d = pt.getDistance();
            if (trigger && d >= 0.0f) continue;
            if (!several && out.size() > first && d >= out.back().separation) continue;
            PhysicsProxy* p0 = Resolve(o0, pt.m_index0);
            PhysicsProxy* p1 = Resolve(o1, pt.m_index1);
            if (!p0 || !p1 || p0 == p1 || p0->dead || p1->dead) continue;
            if (!ignored_.empty() && IsIgnored(p0->collider, p1->collider)) continue;
            PairState s;
            const bool swap = p0->serial > p1->serial;
            s.a = swap ? p1 : p0;
            s.b = swap ? p0 : p1;
            s.trigger = trigger;
            s.point = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
            s.normalTowardA = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
            s.separation = d;
            if (!several && out.size() > first)
                out.back() = s;
            else
                out.push_back(s);
        }
    }
    std::sort(out.begin(), out.end(), [](const PairState& x, const PairState& y) {
        if (x.a != y.a || x.b != y.b) return KeyLess(x.a, x.b, y.a, y.b);
        return x.separation < y.separation;  // the deepest contact first
    });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const PairState& x, const PairState& y) { return x.a == y.a && x.b == y.b; }),
              out.end());
}

void BulletPhysics::RemovePairsOf(PhysicsProxy& p, bool sendExits) {
    std::vector<PhysicsProxy*> exits;
    auto keep = pairs_.begin();
    for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
        if (it->a == &p || it->b == &p) {
            if (it->trigger) exits.push_back(it->a == &p ? it->b : it->a);
        } else {
            *keep++ = *it;
        }
    }
    pairs_.erase(keep, pairs_.end());
    if (!sendExits || exits.empty()) return;
    // The colliders it was inside of (or that were inside it) see it leave; it hears nothing itself.
    ++dispatchDepth_;
    for (PhysicsProxy* other : exits) {
        if (other->dead) continue;
        other->collider->ForEachReceiver([&](Behaviour& b) { b.OnTriggerExit(*p.collider); },
                                         BodyOfProxy(*other));
    }
    --dispatchDepth_;
}

void BulletPhysics::Dispatch(const std::vector<Event>& events) {
    if (events.empty()) return;
    ++dispatchDepth_;
    for (const Event& e : events) {
        PhysicsProxy* a = e.pair.a;
        PhysicsProxy* b = e.pair.b;
        auto both = [&](auto&& call) {
            if (a->dead || b->dead) return;
            call(*a, *b, false);
            if (a->dead || b->dead) return;
            call(*b, *a, true);
        };
        switch (e.kind) {
            case Event::Kind::Enter:
                both([](PhysicsProxy& self, PhysicsProxy& other, bool) {
                    self.collider->ForEachReceiver([&](Behaviour& r) { r.OnTriggerEnter(*other.collider); },
                                                   BodyOfProxy(self));
                });
                break;
            case Event::Kind::Stay:
                both([](PhysicsProxy& self, PhysicsProxy& other, bool) {
                    self.collider->ForEachReceiver([&](Behaviour& r) { r.OnTriggerStay(*other.collider); },
                                                   BodyOfProxy(self));
                });
                break;
            case Event::Kind::Exit:
                both([](PhysicsProxy& self, PhysicsProxy& other, bool) {
                    self.collider->ForEachReceiver([&](Behaviour& r) { r.OnTriggerExit(*other.collider); },
                                                   BodyOfProxy(self));
                });
                break;
            case Event::Kind::Collide:
                both([&e](PhysicsProxy& self, PhysicsProxy& other, bool flipped) {
                    Collision c;
                    c.collider = other.collider;
                    c.gameObject = other.collider->gameObject();
                    c.rigidbody = BodyOfProxy(other);
                    c.contact.point = ToGlm(e.pair.point);
                    c.contact.normal = ToGlm(flipped ? -e.pair.normalTowardA : e.pair.normalTowardA);
                    c.contact.separation = e.pair.separation;
                    const btVector3 vSelf = self.body ? self.body->preStepVelocity : btVector3(0, 0, 0);
                    const btVector3 vOther = other.body ? other.body->preStepVelocity : btVector3(0, 0, 0);
                    c.relativeVelocity = ToGlm(vSelf - vOther);
                    self.collider->ForEachReceiver([&](Behaviour& r) { r.OnCollisionEnter(c); },
                                                   BodyOfProxy(self));
                });
                break;
        }
    }
    --dispatchDepth_;
}

// ---------------------------------------------------------------- queries

namespace {
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to, int mask, bool triggers)
        : ClosestRayResultCallback(from, to), layerMask(mask), hitTriggers(triggers) {}
    int layerMask;
    bool hitTriggers;
    PhysicsProxy* hitProxy = nullptr;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return IsOurs(o) && (hitTriggers || o->hasContactResponse());
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        PhysicsProxy* p =
            Resolve(r.m_collisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
        if (!p || p->dead) return m_closestHitFraction;
        const int layer = p->collider->gameObject()->layer;
        if (layer < 0 || layer > 31 || !(layerMask & (1 << layer))) return m_closestHitFraction;
        hitProxy = p;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};
}  // namespace

bool BulletPhysics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                            float maxDistance, int layerMask, bool hitTriggers) {
    Flush();
    const float length = glm::length(direction);
    if (!(length > 1e-8f) || !(maxDistance > 0.0f) || !std::isfinite(length)) return false;
    const float reach = std::min(maxDistance, kDefaultMaxDistance);
    const glm::vec3 dir = direction / length;
    const btVector3 from = ToBt(origin), to = ToBt(origin + dir * reach);
    RayCallback cb(from, to, layerMask, hitTriggers);
    world_->rayTest(from, to, cb);
    if (!cb.hasHit() || !cb.hitProxy) return false;
    hit.collider = cb.hitProxy->collider;
    hit.rigidbody = hit.collider->attachedRigidbody();
    hit.point = ToGlm(cb.m_hitPointWorld);
    hit.normal = glm::normalize(ToGlm(cb.m_hitNormalWorld));
    hit.distance = cb.m_closestHitFraction * reach;
    return true;
}

// ---------------------------------------------------------------- vehicles' wheel rays

class BulletPhysics::WheelRaycaster : public btVehicleRaycaster {
public:
    WheelRaycaster(btDynamicsWorld& world, const btRigidBody& chassis) : world_(world), chassis_(chassis) {}
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Callback : btCollisionWorld::ClosestRayResultCallback {
            Callback(const btVector3& f, const btVector3& t, const btCollisionObject* c)
                : ClosestRayResultCallback(f, t), chassis(c) {}
            const btCollisionObject* chassis;
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                return o != chassis && o->hasContactResponse() && !IsCharacterObject(o) &&
                       chassis->checkCollideWith(o) && o->checkCollideWith(chassis);
            }
        } cb(from, to, &chassis_);
        world_.rayTest(from, to, cb);
        if (!cb.hasHit()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btCollisionObject*>(cb.m_collisionObject);
    }

private:
    btDynamicsWorld& world_;
    const btRigidBody& chassis_;
};

std::unique_ptr<btVehicleRaycaster> BulletPhysics::MakeWheelRaycaster(const btRigidBody& chassis) {
    return std::make_unique<WheelRaycaster>(*world_, chassis);
}

// ---------------------------------------------------------------- character controllers

namespace {
struct SweepHit {
    bool hit = false;
    float distance = 0.0f;
    btVector3 normal{0, 1, 0};
    btVector3 point{0, 0, 0};
    const btCollisionObject* object = nullptr;
    int child = -1;
};

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const btCollisionObject* me, const btVector3& from, const btVector3& to,
                  const btVector3& direction)
        : ClosestConvexResultCallback(from, to), self(me), dir(direction) {}
    const btCollisionObject* self;
    btVector3 dir;
    int child = -1;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return BlocksCharacter(self, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const btVector3 n = normalInWorldSpace
                                ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Surfaces we move away from or along do not stop us; this is what
        // lets the capsule slide along a wall it already touches.
        if (n.dot(dir) > -1e-4f) return btScalar(1);
        child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
    explicit PenetrationCallback(const btCollisionObject* me) : self(me) {}
    const btCollisionObject* self;
    float deepest = 0.0f;
    btVector3 push{0, 0, 0};
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return BlocksCharacter(self, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        const float d = cp.getDistance();
        if (d < deepest) {
            deepest = d;
            push = w0->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        }
        return 0;
    }
};

// One move of a capsule: up (the step and any rise), across with
// collide-and-slide, then down (the step back and any fall).
class CapsuleMover {
public:
    CapsuleMover(btCollisionWorld& world, btCollisionObject& self, const btConvexShape& shape, float skin,
                 float slopeLimitDegrees)
        : world_(world),
          self_(self),
          shape_(shape),
          skin_(skin),
          minWalkableY_(std::cos(std::clamp(slopeLimitDegrees, 0.0f, 90.0f) * MathUtil::Deg2Rad) - 1e-4f) {}

    struct Attempt {
        btVector3 pos;
        CollisionFlags flags = CollisionFlags::None;
        std::vector<SweepHit> hits;
        float stepped = 0.0f;
        bool landedWalkable = false;
        bool landedSteep = false;
        float landingHeight = -1e30f;  // height of the ground contact the down pass ended on
    };

    btVector3 Depenetrate(btVector3 pos) {
        for (int i = 0; i < 4; ++i) {
            self_.setWorldTransform(btTransform(btQuaternion::getIdentity(), pos));
            PenetrationCallback cb(&self_);
            world_.contactTest(&self_, cb);
            if (cb.deepest > -1e-4f || cb.push.length2() < 1e-12f) break;
            pos += cb.push.normalized() * (-cb.deepest + 1e-4f);
        }
        return pos;
    }

    Attempt Run(const btVector3& start, const btVector3& motion, float stepUp) {
        Attempt a;
        a.pos = start;
        const btVector3 up(0, 1, 0);
        const float rise = std::max<float>(motion.y(), 0.0f);
        const float fall = std::max<float>(-motion.y(), 0.0f);
        const btVector3 across(motion.x(), 0, motion.z());
        if (across.length2() < 1e-12f) stepUp = 0.0f;
        // Up.
        const float upDistance = stepUp + rise;
        if (upDistance > 1e-6f) {
            SweepHit h = Sweep(a.pos, up, upDistance + skin_);
            const float moved = h.hit ? std::clamp(h.distance - skin_, 0.0f, upDistance) : upDistance;
            a.pos += up * moved;
            a.stepped = std::min(stepUp, moved);
            if (h.hit && rise > 0.0f) {
                a.flags = a.flags | CollisionFlags::Above;
                a.hits.push_back(h);
            }
        }
        // Across.
        if (across.length2() >= 1e-12f) Across(a, across);
        // Down.
        const float downDistance = a.stepped + fall;
        if (downDistance > 1e-7f) Down(a, downDistance);
        return a;
    }

    // The true surface under a contact: a short ray just past the contact point
    // (seen from the capsule's axis) tells a flat ledge top from the rounded
    // normal a sweep reports at an edge.
    btVector3 SurfaceNormal(const SweepHit& h, const btVector3& capsuleCenter) const {
        btVector3 lateral = h.point - capsuleCenter;
        lateral.setY(0);
        if (lateral.length2() > 1e-8f)
            lateral = lateral.normalized() * 0.01f;
        else
            lateral.setZero();
        const btVector3 from = h.point + lateral + btVector3(0, 0.05f, 0);
        const btVector3 to = h.point + lateral - btVector3(0, 0.05f, 0);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                        btTransform(btQuaternion::getIdentity(), to),
                                        const_cast<btCollisionObject*>(h.object),
                                        h.object->getCollisionShape(), h.object->getWorldTransform(), cb);
        if (cb.hasHit() && cb.m_hitNormalWorld.length2() > 1e-8f) return cb.m_hitNormalWorld.normalized();
        return h.normal;
    }

    bool Walkable(const btVector3& n) const { return n.y() >= minWalkableY_; }

private:
    SweepHit Sweep(const btVector3& from, const btVector3& dir, float distance) {
        SweepHit out;
        const btVector3 to = from + dir * distance;
        SweepCallback cb(&self_, from, to, dir);
        world_.convexSweepTest(&shape_, btTransform(btQuaternion::getIdentity(), from),
                               btTransform(btQuaternion::getIdentity(), to), cb, 0.0f);
        if (!cb.hasHit() || !cb.m_hitCollisionObject) return out;
        out.hit = true;
        out.distance = cb.m_closestHitFraction * distance;
        out.normal = cb.m_hitNormalWorld.length2() > 1e-12f ? cb.m_hitNormalWorld.normalized() : -dir;
        out.point = cb.m_hitPointWorld;
        out.object = cb.m_hitCollisionObject;
        out.child = cb.child;
        return out;
    }

    void Across(Attempt& a, const btVector3& motion) {
        btVector3 remaining = motion;
        for (int i = 0; i < 4; ++i) {
            const float len = remaining.length();
            if (len < 1e-6f) break;
            const btVector3 dir = remaining / len;
            SweepHit h = Sweep(a.pos, dir, len + skin_);
            if (!h.hit) {
                a.pos += remaining;
                break;
            }
            const float advance = std::clamp(h.distance - skin_, 0.0f, len);
            a.pos += dir * advance;
            a.hits.push_back(h);
            remaining = dir * (len - advance);
            const bool climbable = Walkable(h.normal) && Walkable(SurfaceNormal(h, a.pos));
            btVector3 plane = h.normal;
            if (climbable) {
                a.flags = a.flags | CollisionFlags::Below;
            } else {
                // Too steep to walk up: it stops us like an upright wall would.
                btVector3 flat(h.normal.x(), 0, h.normal.z());
                if (flat.length2() > 1e-6f) plane = flat.normalized();
                a.flags = a.flags | (h.normal.y() < -0.5f ? CollisionFlags::Above : CollisionFlags::Sides);
            }
            remaining -= plane * remaining.dot(plane);
            if (remaining.dot(motion) <= 0.0f) break;  // into a corner
        }
    }

    void Down(Attempt& a, float distance) {
        btVector3 remaining(0, -distance, 0);
        for (int i = 0; i < 3; ++i) {
            const float len = remaining.length();
            if (len < 1e-7f) break;
            const btVector3 dir = remaining / len;
            SweepHit h = Sweep(a.pos, dir, len + skin_);
            if (!h.hit) {
                a.pos += remaining;
                break;
            }
            const float advance = std::clamp(h.distance - skin_, 0.0f, len);
            a.pos += dir * advance;
            a.hits.push_back(h);
            a.landingHeight = h.point.y();
            if (h.normal.y() > 0.01f) a.flags = a.flags | CollisionFlags::Below;
            if (Walkable(SurfaceNormal(h, a.pos))) {
                a.landedWalkable = true;
                break;
            }
            // Ground too steep to stand on: slide down along it.
            a.landedSteep = true;
            remaining = dir * (len - advance);
            remaining -= h.normal * remaining.dot(h.normal);
            if (remaining.y() >= 0.0f) break;
        }
    }

    btCollisionWorld& world_;
    btCollisionObject& self_;
    const btConvexShape& shape_;
    float skin_;
    float minWalkableY_;
};
}  // namespace

namespace {
// From the capsule's centre to its lowest point.
float HalfHeight(const btCollisionShape& shape) {
    btVector3 lo, hi;
    shape.getAabb(btTransform::getIdentity(), lo, hi);
    return -lo.y();
}
}  // namespace

CharacterMoveResult BulletPhysics::MoveCharacter(CharacterController& cc, const glm::vec3& displacement) {
    CharacterMoveResult result;
    Flush();
    PhysicsProxy* p = cc.physicsProxy;
    Transform* t = cc.transform();
    if (!p || p->placement != Placement::Standalone || !p->object) {
        t->SetPosition(t->position() + displacement);
        result.moved = displacement;
        return result;
    }
    btCollisionObject& self = *p->object;
    const btVector3 offset = p->offset.getOrigin();
    const btVector3 objectStart = ToBt(t->position());
    CapsuleMover mover(*world_, self, *static_cast<const btConvexShape*>(p->shape.get()), cc.skinWidth,
                       cc.slopeLimit);
    const btVector3 start = mover.Depenetrate(objectStart + offset);
    const btVector3 motion = ToBt(displacement);
    const float step = std::max(cc.stepOffset, 0.0f);
    CapsuleMover::Attempt a = mover.Run(start, motion, step);
    // A step is undone when it only lifted us onto ground too steep to stand on
    // (or the step height would walk the capsule up any slope), or when what we
    // came down on is higher above our feet than a step may be (the capsule's
    // round bottom would otherwise catch the top edge of a tall ledge).
    const float feet = start.y() - HalfHeight(*p->shape);
    if (a.stepped > 0.0f && ((a.landedSteep && !a.landedWalkable && a.pos.y() > start.y() + 1e-4f) ||
                             a.landingHeight > feet + step + cc.skinWidth + 1e-3f))
        a = mover.Run(start, motion, 0.0f);
    self.setWorldTransform(btTransform(btQuaternion::getIdentity(), a.pos));
    world_->updateSingleAabb(&self);
    const btVector3 objectEnd = a.pos - offset;
    t->SetPosition(ToGlm(objectEnd));
    p->watch.Snapshot(t);
    result.flags = a.flags;
    result.moved = ToGlm(objectEnd - objectStart);
    // One hit per collider touched, in the order they were met.
    const float length = glm::length(displacement);
    const glm::vec3 direction = length > 1e-8f ? displacement / length : glm::vec3(0.0f);
    std::vector<PhysicsProxy*> seen;
    for (const SweepHit& h : a.hits) {
        PhysicsProxy* hp = Resolve(h.object, h.child);
        if (!hp || hp->dead || std::find(seen.begin(), seen.end(), hp) != seen.end()) continue;
        seen.push_back(hp);
        ControllerColliderHit hit;
        hit.controller = &cc;
        hit.collider = hp->collider;
        hit.gameObject = hp->collider->gameObject();
        hit.rigidbody = hp->collider->attachedRigidbody();
        hit.point = ToGlm(h.point);
        hit.normal = ToGlm(h.normal);
        hit.moveDirection = direction;
        hit.moveLength = length;
        result.hits.push_back(hit);
    }
    return result;
}
