// The physics world on Bullet: the step, and the trigger and collision calls read back
// from the world's contact manifolds after it.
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

// ---------------------------------------------------------------- the step

void BulletPhysics::Step(float dt) {
    if (!(dt > 0.0f)) return;
    Flush();
    SyncIn();
    // By index: a listener may come or go during the calls.
    for (size_t k = 0; k < listeners_.size(); ++k) {
        auto [rb, listener] = listeners_[k];
        if (PhysicsBody* b = RecordOf(*rb); b && b->body) listener->PreStep(dt);
    }
    for (auto& b : bodies_)
        if (b->body) b->stepFrom = b->body->getWorldTransform();
    world_->stepSimulation(dt, 0, dt);
    SyncOut();
    for (size_t k = 0; k < listeners_.size(); ++k) {
        auto [rb, listener] = listeners_[k];
        if (PhysicsBody* b = RecordOf(*rb); b && b->body) listener->PostStep(dt);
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
    // Objects of their own that stand still are looked at only when something says they may
    // have changed: their transform moved, or a pair near them may have seen their trigger flag
    // change. The moving ones (character capsules, riding triggers, statics moved by code) are
    // looked at every step.
    SyncRestingTriggerFlags();
    SyncMovedResting();
    for (size_t k = 0; k < standalone_.size(); ++k)
        if (!SyncStandalone(*standalone_[k])) --k;  // it left the list: the same index holds the next
    Flush();
}

// A resting collider's trigger flag matters to the step only where a pair can form, and every
// pair a resting object can form is in the broad phase's pair cache; rays and capsules read
// the flag itself (SolidNow).
void BulletPhysics::SyncRestingTriggerFlags() {
    std::vector<PhysicsProxy*> flipped;
    btBroadphasePairArray& pairs = broadphase_->getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        for (const btBroadphaseProxy* side : {pairs[i].m_pProxy0, pairs[i].m_pProxy1}) {
            const auto* o = static_cast<const btCollisionObject*>(side->m_clientObject);
            if (o->getUserIndex() != kTagProxy) continue;
            auto* p = static_cast<PhysicsProxy*>(o->getUserPointer());
            if (p->resting && p->collider->isTrigger != (p->kind == ProxyKind::Trigger)) flipped.push_back(p);
        }
    }
    if (flipped.empty()) return;
    std::sort(flipped.begin(), flipped.end(), [](const PhysicsProxy* a, const PhysicsProxy* b) {
        return a->serial < b->serial;  // the order of joining, as a walk of every collider gave
    });
    flipped.erase(std::unique(flipped.begin(), flipped.end()), flipped.end());
    // Each is looked up again by its collider: a trigger call on the way may have removed one.
    std::vector<Collider*> colliders;
    for (PhysicsProxy* p : flipped) colliders.push_back(p->collider);
    for (Collider* c : colliders)
        if (PhysicsProxy* p = ProxyOf(*c); p && p->resting) SyncStandalone(*p);
}

void BulletPhysics::SyncMovedResting() {
    // Trigger calls on the way may move more resting colliders: those are seen in the next round.
    for (int round = 0; round < 4 && !movedResting_.empty(); ++round) {
        std::vector<const Transform*> moved;
        moved.swap(movedResting_);
        std::vector<Collider*> colliders;
        for (const Transform* t : moved) {
            const auto it = restingOn_.find(t);
            if (it == restingOn_.end()) continue;
            for (PhysicsProxy* p : it->second) colliders.push_back(p->collider);
        }
        // In the order of joining, whatever order the moves came in.
        std::sort(colliders.begin(), colliders.end(), [this](const Collider* a, const Collider* b) {
            return ProxyOf(*a)->serial < ProxyOf(*b)->serial;
        });
        colliders.erase(std::unique(colliders.begin(), colliders.end()), colliders.end());
        for (Collider* c : colliders)
            if (PhysicsProxy* p = ProxyOf(*c); p && p->resting) SyncStandalone(*p);
    }
}

// Brings one object of its own up to date with its collider. False when it left the list it
// was on (made again, or moved under a body).
bool BulletPhysics::SyncStandalone(PhysicsProxy& p) {
    if (p.kind != ProxyKind::Character && p.collider->isTrigger != (p.kind == ProxyKind::Trigger)) {
        // A collider that became or stopped being a trigger is a different Bullet object.
        RemovePairsOf(p, true);
        if (p.dead) return false;  // a call on its way out destroyed it: it is off its list already
        Unplace(p);
        p.kind = p.collider->isTrigger ? ProxyKind::Trigger : ProxyKind::Solid;
        unplaced_.push_back(&p);
        dirty_ = true;
        return false;
    }
    if (!p.watch.Changed()) return true;
    Transform* t = p.collider->transform();
    if (p.kind == ProxyKind::Solid && p.watch.ParentChanged() && FindOwner(*p.collider)) {
        // Moved under a rigid body: it becomes part of it.
        Unplace(p);
        unplaced_.push_back(&p);
        dirty_ = true;
        return false;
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
    return true;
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
        b.stepTo = t;
        b.stepped = true;
        b.between = false;
    }
}

void BulletPhysics::ShowPosesBetweenSteps(float fraction) {
    for (auto& bp : bodies_) {
        PhysicsBody& b = *bp;
        if (!b.stepped || !b.body || b.rb->isKinematic || b.watch.Changed()) continue;
        Transform* tr = b.rb->transform();
        tr->SetPosition(ToGlm(b.stepFrom.getOrigin().lerp(b.stepTo.getOrigin(), fraction)));
        tr->SetRotation(
            glm::normalize(ToGlm(b.stepFrom.getRotation().slerp(b.stepTo.getRotation(), fraction))));
        b.watch.Snapshot(tr);
        b.between = true;
    }
}

void BulletPhysics::ShowSteppedPoses() {
    for (auto& bp : bodies_) {
        PhysicsBody& b = *bp;
        if (!b.between) continue;
        b.between = false;
        if (!b.body || b.watch.Changed()) continue;
        Transform* tr = b.rb->transform();
        tr->SetPosition(ToGlm(b.stepTo.getOrigin()));
        tr->SetRotation(glm::normalize(ToGlm(b.stepTo.getRotation())));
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
                                         HearingBody(*other, p));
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
                                                   HearingBody(self, other));
                });
                break;
            case Event::Kind::Stay:
                both([](PhysicsProxy& self, PhysicsProxy& other, bool) {
                    self.collider->ForEachReceiver([&](Behaviour& r) { r.OnTriggerStay(*other.collider); },
                                                   HearingBody(self, other));
                });
                break;
            case Event::Kind::Exit:
                both([](PhysicsProxy& self, PhysicsProxy& other, bool) {
                    self.collider->ForEachReceiver([&](Behaviour& r) { r.OnTriggerExit(*other.collider); },
                                                   HearingBody(self, other));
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
