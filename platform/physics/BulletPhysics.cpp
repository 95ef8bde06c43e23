// The physics world on Bullet. Colliders become Bullet objects when the world
// next flushes: a solid collider joins the nearest rigid body above it (or is
// static), triggers and character capsules are objects of their own. Trigger
// overlaps and contacts come from the world's own narrow phase, read back
// from its contact manifolds after each step, so no pair is tested twice.
// This file: the world itself, joining and leaving, ignored pairs and the bodies' motion.
#include "platform/physics/BulletPhysics.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <algorithm>
#include <cmath>

#include "core/CharacterController.h"
#include "core/Collider.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Rigidbody.h"
#include "platform/physics/BulletConversions.h"
#include "platform/physics/BulletRecords.h"

// ---------------------------------------------------------------- set-up

namespace {
// Bullet asks before it pairs two objects: the usual group and mask test, and never a body
// with a collider of its own (its triggers ride on it and would overlap it for ever).
class OwnPartsFilter : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        if (ownPartsPaired) return true;  // only a benchmark asks for this
        const Rigidbody* r0 = OwnerOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
        return !r0 || r0 != OwnerOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    }
    explicit OwnPartsFilter(const bool& paired) : ownPartsPaired(paired) {}
    const bool& ownPartsPaired;
};
}  // namespace

// Bullet's default pools hold 4,096 contact manifolds and 4,096 pair algorithms, made and
// written through when the world is (some 5 MB and a tenth of the instructions from exec to the
// first frame). A level has a few hundred pairs at most; past the pools Bullet takes each one
// from the heap instead, so a smaller pool changes nothing but memory.
btDefaultCollisionConstructionInfo BulletPhysics::CollisionPools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 512;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
}

BulletPhysics::BulletPhysics(Engine& engine) : engine_(engine) {
    config_ = std::make_unique<btDefaultCollisionConfiguration>(CollisionPools());
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                       config_.get());
    world_->setGravity(ToBt(gravity_));
    // Static objects keep their bounds; the ones moved by code are refreshed one by one.
    world_->setForceUpdateAllAabbs(false);
    emptyShape_ = std::make_unique<btEmptyShape>();
    pairFilter_ = std::make_unique<OwnPartsFilter>(pairOwnParts_);
    world_->getPairCache()->setOverlapFilterCallback(pairFilter_.get());
}

void BulletPhysics::PairOwnPartsForBenchmark(bool paired) {
    pairOwnParts_ = paired;
}

BulletPhysics::~BulletPhysics() {
    for (auto& [rb, listener] : std::vector(listeners_))
        if (PhysicsBody* b = RecordOf(*rb); b && b->body) listener->BodyDestroyed();
    listeners_.clear();
    for (auto& [t, list] : restingOn_) const_cast<Transform*>(t)->SetWatcher(nullptr);
    for (Collider* c : knownColliders_) c->DetachPhysics();
    for (Rigidbody* rb : knownBodies_) rb->DetachPhysics();
    for (auto& b : bodies_)
        if (b->body) world_->removeRigidBody(b->body.get());
    for (auto& p : proxies_)
        if (p->object) RemoveFromWorld(*p);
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

std::vector<btCollisionObject*> BulletPhysics::AllObjects() const {
    std::vector<btCollisionObject*> all;
    for (int i = 0; i < world_->getNumCollisionObjects(); ++i)
        all.push_back(world_->getCollisionObjectArray()[i]);
    for (const auto& p : proxies_)
        if (p->object && p->outsideWorldList) all.push_back(p->object.get());
    return all;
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
    return proxyHandles_.Get(c.physicsHandle);
}

PhysicsBody* BulletPhysics::RecordOf(const Rigidbody& rb) const {
    return bodyHandles_.Get(rb.physicsHandle);
}

PhysicsBody* BulletPhysics::BodyRecord(const Rigidbody& rb) {
    Flush();
    return RecordOf(rb);
}

btRigidBody* BulletPhysics::BodyOf(const Rigidbody& rb) {
    PhysicsBody* b = BodyRecord(rb);
    return b ? b->body.get() : nullptr;
}

PhysicsBody* BulletPhysics::FindOwner(const Collider& c) const {
    // The body a collider moves with is its attached rigid body, once that body is in this world.
    Rigidbody* rb = c.attachedRigidbody();
    PhysicsBody* b = rb ? RecordOf(*rb) : nullptr;
    return b && !b->dead ? b : nullptr;
}

void BulletPhysics::AddCollider(Collider& c) {
    knownColliders_.insert(&c);
    if (ProxyOf(c)) return;
    auto p = std::make_unique<PhysicsProxy>();
    p->collider = &c;
    p->serial = nextSerial_++;
    p->kind = c.shape() == Collider::Shape::Character ? ProxyKind::Character
              : c.isTrigger                           ? ProxyKind::Trigger
                                                      : ProxyKind::Solid;
    c.physicsHandle = proxyHandles_.Add(p.get());
    unplaced_.push_back(p.get());
    proxies_.push_back(std::move(p));
    dirty_ = true;
}

void BulletPhysics::RemoveCollider(Collider& c) {
    if (PhysicsProxy* p = ProxyOf(c)) DropProxy(*p, true);
}

void BulletPhysics::ForgetCollider(Collider& c) {
    knownColliders_.erase(&c);
    if (PhysicsProxy* p = ProxyOf(c)) DropProxy(*p, false);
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
    proxyHandles_.Remove(p.collider->physicsHandle);
    p.collider->physicsHandle = {};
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
    if (RecordOf(rb)) return;
    auto b = std::make_unique<PhysicsBody>();
    b->rb = &rb;
    b->serial = nextSerial_++;
    rb.physicsHandle = bodyHandles_.Add(b.get());
    bodies_.push_back(std::move(b));
    // Solid colliders already in the world at or below this object now move with
    // it (unless a nearer body below claims them), and triggers there ride on it.
    for (Collider* c : rb.gameObject()->GetComponentsInChildren<Collider>()) {
        PhysicsProxy* p = ProxyOf(*c);
        if (!p || p->kind == ProxyKind::Character || p->placement == Placement::None) continue;
        if (p->kind == ProxyKind::Solid && FindOwner(*c) == p->body) continue;
        Unplace(*p);
        unplaced_.push_back(p);
    }
    dirty_ = true;
}

void BulletPhysics::RemoveRigidbody(Rigidbody& rb) {
    if (PhysicsBody* b = RecordOf(rb)) DropBody(*b);
}

void BulletPhysics::ForgetRigidbody(Rigidbody& rb) {
    knownBodies_.erase(&rb);
    if (PhysicsBody* b = RecordOf(rb)) DropBody(*b);
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [&rb](const auto& entry) { return entry.first == &rb; }),
                     listeners_.end());
}

void BulletPhysics::DropBody(PhysicsBody& b) {
    UnbuildBody(b);
    bodyHandles_.Remove(b.rb->physicsHandle);
    b.rb->physicsHandle = {};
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
    PhysicsProxy* pa = ProxyOf(a);
    PhysicsProxy* pb = ProxyOf(b);
    if (!pa || !pb) return;
    SyncIgnore(ObjectOf(*pa), ObjectOf(*pb));
}

void BulletPhysics::RefreshIgnores(const Collider& c) {
    if (ignored_.empty() || !ProxyOf(c)) return;
    for (auto& [x, y] : ignored_) {
        if (x != &c && y != &c) continue;
        PhysicsProxy* px = ProxyOf(*x);
        PhysicsProxy* py = ProxyOf(*y);
        if (!px || !py) continue;
        SyncIgnore(ObjectOf(*px), ObjectOf(*py));
    }
}

void BulletPhysics::SyncIgnore(btCollisionObject* a, btCollisionObject* b) {
    if (!a || !b || a == b) return;
    // Bullet ignores whole objects; a body made of several colliders ignores
    // the other side with all of them. The trigger and collision calls still
    // follow the exact colliders.
    bool want = false;
    for (auto& [x, y] : ignored_) {
        PhysicsProxy* px = ProxyOf(*x);
        PhysicsProxy* py = ProxyOf(*y);
        if (!px || !py) continue;
        btCollisionObject* ox = ObjectOf(*px);
        btCollisionObject* oy = ObjectOf(*py);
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
