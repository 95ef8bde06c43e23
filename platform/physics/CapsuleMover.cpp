// The physics world on Bullet: the kinematic character mover, which sweeps a capsule
// through the world, slides along walls, climbs steps and reports what it touched.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>
#include <cmath>

#include "core/CharacterController.h"
#include "core/Collider.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Rigidbody.h"
#include "core/Transform.h"
#include "platform/physics/BulletConversions.h"
#include "platform/physics/BulletPhysics.h"
#include "platform/physics/BulletRecords.h"

// ---------------------------------------------------------------- character controllers

namespace {
// Moves a character capsule by a requested displacement through the Bullet world and gathers what
// it touched. MoveCharacter first pushes the capsule out of anything it overlaps, then makes an
// up, an across and a down pass from that start, sweeping the shape and stopping a skin width
// short of what it meets. The passes work on a position kept in the attempt, so a whole move can
// be dropped and run again without the step before the scene transform is written. The hits of the
// attempt that counts are then turned into one report per collider.
struct SweepHit {
    bool hit = false;
    // Measured along a sweep that runs a skin width past the wanted move, so callers subtract
    // skin_ before they advance.
    float distance = 0.0f;
    btVector3 normal{0, 1, 0};
    btVector3 point{0, 0, 0};
    const btCollisionObject* object = nullptr;
    // Stays -1 when Bullet gave no local shape info; MoveCharacter hands it to Resolve together
    // with object to find the collider's record.
    int child = -1;
};

// Keeps the nearest hit that opposes the sweep. dir must have unit length, because the cut-off
// below compares its dot product with the normal as a cosine.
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
    // Returning early leaves the closest fraction as it was, so a surface already touched cannot
    // hide a blocking one farther on. Moving along +x, a floor normal of (0, 1, 0) gives 0 and is
    // skipped, while a wall normal of (-1, 0, 0) gives -1 and is kept.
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
    // Starting at 0 means only negative distances, which are overlaps in Bullet, can replace it.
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
            // Bullet's normal points from B toward A, so it leads self out when self is A and has
            // to be turned round when self is B.
            push = w0->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        }
        return 0;
    }
};

// One move of a capsule: up (the step and any rise), across with
// collide-and-slide, then down (the step back and any fall).
class CapsuleMover {
public:
    // The slope limit becomes the smallest upward part a walkable normal may have: 45 degrees
    // gives about 0.707. The small allowance keeps ground exactly at the limit walkable despite
    // rounding.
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

    // Each pass resolves only the deepest overlap, since leaving one surface may push into
    // another, and four passes bound the work. An overlap of 0.03 moves the capsule 0.0301. The
    // collision object's own transform is moved along for contactTest, so the caller must set the
    // final one afterwards.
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
        // Without sideways motion there is no ledge to climb, so a standing capsule is not lifted
        // and dropped again.
        if (across.length2() < 1e-12f) stepUp = 0.0f;
        // Up.
        const float upDistance = stepUp + rise;
        if (upDistance > 1e-6f) {
            SweepHit h = Sweep(a.pos, up, upDistance + skin_);
            // With a lift of 0.3, a ceiling met at 0.2 and a skin of 0.02, the capsule rises 0.18.
            const float moved = h.hit ? std::clamp(h.distance - skin_, 0.0f, upDistance) : upDistance;
            a.pos += up * moved;
            // Only the lift really achieved is remembered, because the down pass gives back
            // exactly this much on top of any fall.
            a.stepped = std::min(stepUp, moved);
            // A ceiling met by the step lift alone is not reported, as the caller never asked to
            // go up.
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
        // The ray starts 0.05 above the contact and ends 0.05 below it, shifted 0.01 outward from
        // the axis so that it lands on the ledge's top and not on its edge.
        const btVector3 from = h.point + lateral + btVector3(0, 0.05f, 0);
        const btVector3 to = h.point + lateral - btVector3(0, 0.05f, 0);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                        btTransform(btQuaternion::getIdentity(), to),
                                        const_cast<btCollisionObject*>(h.object),
                                        h.object->getCollisionShape(), h.object->getWorldTransform(), cb);
        // When the ray finds nothing, the sweep's own normal is the best answer left.
        if (cb.hasHit() && cb.m_hitNormalWorld.length2() > 1e-8f) return cb.m_hitNormalWorld.normalized();
        return h.normal;
    }

    bool Walkable(const btVector3& n) const { return n.y() >= minWalkableY_; }

private:
    SweepHit Sweep(const btVector3& from, const btVector3& dir, float distance) {
        SweepHit out;
        // The reported distance is the hit fraction times this length, which already includes the
        // skin.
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

    // Each round advances to the next obstacle and bends the unused motion along it; four rounds
    // bound the work, and what is left after them is dropped.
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
            // Both normals must pass: the sweep's alone can look gentle where the round bottom
            // meets an edge.
            const bool climbable = Walkable(h.normal) && Walkable(SurfaceNormal(h, a.pos));
            btVector3 plane = h.normal;
            if (climbable) {
                a.flags = a.flags | CollisionFlags::Below;
            } else {
                // Too steep to walk up: it stops us like an upright wall would.
                btVector3 flat(h.normal.x(), 0, h.normal.z());
                // Flattening the normal keeps the slide level, so a steep slope cannot lift the
                // capsule. A normal that is almost vertical has no usable sideways part and is
                // kept as it is.
                if (flat.length2() > 1e-6f) plane = flat.normalized();
                a.flags = a.flags | (h.normal.y() < -0.5f ? CollisionFlags::Above : CollisionFlags::Sides);
            }
            // Removes the part that runs into the plane. Against a wall with normal (-1, 0, 0),
            // (0.3, 0, 0.4) becomes (0, 0, 0.4); on a walkable slope with normal (-0.6, 0.8, 0),
            // (1, 0, 0) becomes (0.64, 0.48, 0) and climbs.
            remaining -= plane * remaining.dot(plane);
            if (remaining.dot(motion) <= 0.0f) break;  // into a corner
        }
    }

    // Ends on the first walkable surface, or keeps sliding down steep ones for at most three
    // sweeps. landedSteep stays set even if a later sweep finds walkable ground, so readers must
    // check both flags.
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
            // Straight down by 1 onto a normal of (0.8, 0.6, 0) leaves (0.48, -0.64, 0), a slide
            // down the slope.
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
    PhysicsProxy* p = ProxyOf(cc);
    Transform* t = cc.transform();
    // Without a standalone collision object there is nothing to sweep, so the transform takes the
    // full displacement and no hits are reported.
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
    // With feet at 0, a step of 0.3 and a skin of 0.02, a landing above 0.321 is refused. The
    // second run replaces the whole attempt, so flags and hits of the refused one vanish too.
    if (a.stepped > 0.0f && ((a.landedSteep && !a.landedWalkable && a.pos.y() > start.y() + 1e-4f) ||
                             a.landingHeight > feet + step + cc.skinWidth + 1e-3f))
        a = mover.Run(start, motion, 0.0f);
    self.setWorldTransform(btTransform(btQuaternion::getIdentity(), a.pos));
    world_->updateSingleAabb(&self);
    const btVector3 objectEnd = a.pos - offset;
    t->SetPosition(ToGlm(objectEnd));
    p->watch.Snapshot(t);
    result.flags = a.flags;
    // Measured from the position before Depenetrate, so the push out of an overlap counts as
    // movement.
    result.moved = ToGlm(objectEnd - objectStart);
    // One hit per collider touched, in the order they were met.
    const float length = glm::length(displacement);
    const glm::vec3 direction = length > 1e-8f ? displacement / length : glm::vec3(0.0f);
    std::vector<PhysicsProxy*> seen;
    for (const SweepHit& h : a.hits) {
        PhysicsProxy* hp = Resolve(h.object, h.child);
        // A collider met in several passes keeps only its first contact.
        if (!hp || hp->dead || std::find(seen.begin(), seen.end(), hp) != seen.end()) continue;
        seen.push_back(hp);
        ControllerColliderHit hit;
        hit.controller = &cc;
        hit.collider = hp->collider;
        hit.gameObject = hp->collider->gameObject();
        hit.rigidbody = BodyOfProxy(*hp);
        hit.point = ToGlm(h.point);
        hit.normal = ToGlm(h.normal);
        hit.moveDirection = direction;
        hit.moveLength = length;
        result.hits.push_back(hit);
    }
    return result;
}
