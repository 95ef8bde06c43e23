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
    hit.rigidbody = BodyOfProxy(*cb.hitProxy);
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
