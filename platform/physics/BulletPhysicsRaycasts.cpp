// The physics world on Bullet: ray casts for game code and the vehicles' wheel rays.
#include <algorithm>
#include <cmath>

#include "core/CharacterController.h"
#include "core/Collider.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Rigidbody.h"
#include "platform/physics/BulletConversions.h"
#include "platform/physics/BulletPhysics.h"
#include "platform/physics/BulletRecords.h"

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
        return IsOurs(o) && (hitTriggers || SolidNow(o));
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
    hit.rigidbody = BodyOfProxy(*cb.hitProxy);
    hit.point = ToGlm(cb.m_hitPointWorld);
    hit.normal = glm::normalize(ToGlm(cb.m_hitNormalWorld));
    hit.distance = cb.m_closestHitFraction * reach;
    return true;
}

// ---------------------------------------------------------------- vehicles' wheel rays

namespace {
// Where a segment, in a box's own frame, first enters the box: the fraction along it and the
// outward normal of the face it enters by. False when it misses, and when it starts inside
// (Bullet's own cast answers that case).
bool SegmentEntersBox(const btVector3& from, const btVector3& to, const btVector3& half, btScalar& fraction,
                      btVector3& normal) {
    const btVector3 d = to - from;
    btScalar enter = 0, leave = 1;
    int enterAxis = -1;
    btScalar enterSign = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < btScalar(1e-12)) {
            if (from[i] < -half[i] || from[i] > half[i]) return false;
            continue;
        }
        const btScalar inv = 1 / d[i];
        btScalar lo = (-half[i] - from[i]) * inv, hi = (half[i] - from[i]) * inv;
        btScalar sign = -1;  // entering through the face on the negative side
        if (lo > hi) {
            std::swap(lo, hi);
            sign = 1;
        }
        if (lo > enter) {
            enter = lo;
            enterAxis = i;
            enterSign = sign;
        }
        leave = std::min(leave, hi);
        if (enter > leave) return false;
    }
    if (enterAxis < 0) return false;
    fraction = enter;
    normal = btVector3(0, 0, 0);
    normal[enterAxis] = enterSign;
    return true;
}

// The wheels' rays, four per car and fixed step, mostly end on boxes (the ground, kerbs, ramps).
// Bullet answers a ray against any convex shape with an iterative cast that costs thousands of
// instructions; a box is answered exactly by its slabs here, and every other shape by Bullet.
class WheelRayQuery : public btBroadphaseRayCallback {
public:
    WheelRayQuery(const btVector3& from, const btVector3& to, const btCollisionObject* chassis)
        : closest(from, to), chassis_(chassis) {
        from_.setIdentity();
        from_.setOrigin(from);
        to_.setIdentity();
        to_.setOrigin(to);
        btVector3 dir = to - from;
        dir.normalize();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(to - from);
    }

    bool process(const btBroadphaseProxy* proxy) override {
        if (closest.m_closestHitFraction == btScalar(0)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!Wanted(o)) return true;
        const btCollisionShape* shape = o->getCollisionShape();
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE &&
            HitBox(*o, static_cast<const btBoxShape&>(*shape)))
            return true;
        btCollisionWorld::rayTestSingle(from_, to_, const_cast<btCollisionObject*>(o),
                                        const_cast<btCollisionShape*>(shape), o->getWorldTransform(),
                                        closest);
        return true;
    }

    btCollisionWorld::ClosestRayResultCallback closest;

private:
    bool Wanted(const btCollisionObject* o) const {
        return o != chassis_ && SolidNow(o) && !IsCharacterObject(o) && chassis_->checkCollideWith(o) &&
               o->checkCollideWith(chassis_);
    }
    // True when the box answered (hit or miss); false sends the ray on to Bullet's cast.
    bool HitBox(const btCollisionObject& o, const btBoxShape& box) {
        const btTransform& pose = o.getWorldTransform();
        const btVector3 from = pose.invXform(from_.getOrigin()), to = pose.invXform(to_.getOrigin());
        const btVector3 half = box.getHalfExtentsWithMargin();
        btScalar fraction = 1;
        btVector3 normal;
        // A ray that starts inside the box is left to Bullet's cast, as every ray was before.
        if (!SegmentEntersBox(from, to, half, fraction, normal)) return !StartsInside(from, half);
        if (fraction >= closest.m_closestHitFraction) return true;
        closest.m_closestHitFraction = fraction;
        closest.m_collisionObject = &o;
        closest.m_hitNormalWorld = pose.getBasis() * normal;
        closest.m_hitPointWorld.setInterpolate3(from_.getOrigin(), to_.getOrigin(), fraction);
        return true;
    }
    static bool StartsInside(const btVector3& p, const btVector3& half) {
        return std::abs(p.x()) <= half.x() && std::abs(p.y()) <= half.y() && std::abs(p.z()) <= half.z();
    }

    btTransform from_, to_;
    const btCollisionObject* chassis_;
};
}  // namespace

class BulletPhysics::WheelRaycaster : public btVehicleRaycaster {
public:
    WheelRaycaster(btDynamicsWorld& world, const btRigidBody& chassis) : world_(world), chassis_(chassis) {}
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        WheelRayQuery query(from, to, &chassis_);
        world_.getBroadphase()->rayTest(from, to, query);
        const auto& cb = query.closest;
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
