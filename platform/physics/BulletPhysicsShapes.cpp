// The physics world on Bullet: collider shapes, Bullet objects and rigid bodies built from
// the components, and body settings kept in step with them.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <LinearMath/btConvexHullComputer.h>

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

// ---------------------------------------------------------------- shapes and objects

bool BulletPhysics::BuildShape(PhysicsProxy& p) {
    Collider& c = *p.collider;
    const glm::vec3 scale = c.transform()->lossyScale();
    // Sizes use the absolute scale, since a mirrored object has negative factors and a shape can't
    // have a negative extent. The signed scale is still used for mesh vertices and the centre,
    // which do have to mirror.
    const glm::vec3 s = glm::abs(scale);
    p.bakedScale = scale;
    p.concave = false;
    p.meshArray.reset();
    glm::vec3 center(0.0f);
    std::unique_ptr<btCollisionShape> shape;
    switch (c.shape()) {
        case Collider::Shape::Box: {
            auto& box = static_cast<BoxCollider&>(c);
            // The floor keeps a flat box solid: size (2, 1, 0) at scale 1 gives half extents (1,
            // 0.5, 0.005), and the margin below then becomes 0.0025 instead of 0.04.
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
            // A sphere can't be stretched, so the largest axis wins: radius 0.5 at scale (1, 3, 2)
            // becomes 1.5.
            shape =
                std::make_unique<btSphereShape>(std::max(sphere.radius * std::max({s.x, s.y, s.z}), 0.001f));
            center = sphere.center;
            break;
        }
        case Collider::Shape::Capsule: {
            auto& cap = static_cast<CapsuleCollider&>(c);
            // The direction doubles as an index into the scale, so its values must stay 0, 1 and 2
            // for X, Y and Z.
            const int axis = static_cast<int>(cap.direction);
            const float along = s[axis];
            // The modulo picks the two axes across the capsule: for axis 1 these are 2 and 0. The
            // larger scale of the two sets the radius.
            const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
            const float radius = std::max(cap.radius * across, 0.001f);
            // Bullet's capsule height leaves out the round caps. Height 2 with radius 0.5 gives a
            // cylinder of 1; a height below the diameter gives 0, which is a plain sphere.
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
            // Bullet reads vertices through these indices without a bounds check, so a bad one has
            // to be caught here. Convex meshes are held to the same rule although their hull is
            // made from the vertices alone.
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
                // Asks for faces moved inward by 0.04, but by no more than a quarter of the hull's
                // inner radius: an inner radius of 0.1 limits it to 0.025. The result is the
                // distance really used, negative when the hull collapses, and it becomes the
                // margin.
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
                // The points were added without updating the bounds, so this has to run once after
                // the last point and after the margin is set, because the cached box includes the
                // margin.
                hull->recalcLocalAabb();
                shape = std::move(hull);
            } else {
                // Bullet's triangle array stores bare pointers and copies nothing. The scaled
                // vertices and the indices therefore live in the proxy, and must not be resized or
                // freed while the shape is in use.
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
    // The previous shape is destroyed by this assignment, so no Bullet object may still be using
    // it.
    p.shape = std::move(shape);
    // Bullet transforms carry no scale, so it is baked into the offset: centre (1, 0, 0) at scale
    // -2 gives an offset of (-2, 0, 0).
    p.offset = btTransform(btQuaternion::getIdentity(), ToBt(center * scale));
    return true;
}

// A solid collider with an owning rigid body becomes one of that body's parts and has no Bullet
// object of its own. Triggers, characters and solids without an owner get their own object. A
// collider whose shape is refused is not placed.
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
            // The shape reaches Bullet only when BuildBody next runs for the owner; these flags
            // ask for that, so several colliders joining together can share one rebuild.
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
    // The tag says which type the user pointer has. Resolve, OwnerOf and others cast the pointer
    // by it, so the two must be set as a pair.
    o->setUserIndex(kTagProxy);
    int group = kGroupStatic, mask = kMaskStatic;
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    // Triggers that ride on a body follow it from the start.
    p.attached = p.kind == ProxyKind::Trigger ? c.attachedRigidbody() : nullptr;
    // Characters and triggers riding on a body are kinematic from the start. Other standalone
    // objects begin as static and change over in MakeMoving.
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
    // The pose, the flags and p.moving must be settled before this call: the bounds come from the
    // pose, and p.moving decides whether the object enters Bullet's own list.
    AddToWorld(p, group, mask);
    // Asleep, a static object costs nothing against other sleeping things.
    o->forceActivationState(p.moving ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    p.placement = Placement::Standalone;
    p.watch.Snapshot(c.transform());
    if (p.moving) {
        // One index field serves two lists: it is a slot in standalone_ here, and a slot in
        // resting_ while p.resting is set.
        p.standaloneIndex = standalone_.size();
        standalone_.push_back(&p);
    } else {
        StartResting(p);
    }
    RefreshIgnores(c);
}

// Bullet walks its whole list of objects several times a step (activation, islands, bounds,
// kinematic state) even for objects that never move. A static or trigger standing alone needs
// none of that: it is in the broad phase only, where pairs, rays and sweeps still find it.
void BulletPhysics::AddToWorld(PhysicsProxy& p, int group, int mask) {
    btCollisionObject* o = p.object.get();
    if (p.moving) {
        world_->addCollisionObject(o, group, mask);
        p.outsideWorldList = false;
        return;
    }
    // The world would normally work out the bounds and create the broad phase entry when an object
    // is added. Here both are done by hand, and the handle is stored on the object because
    // RemoveFromWorld and MakeMoving need it.
    btVector3 lo, hi;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
    o->setBroadphaseHandle(broadphase_->createProxy(lo, hi, o->getCollisionShape()->getShapeType(), o, group,
                                                    mask, dispatcher_.get()));
    p.outsideWorldList = true;
    ++outsideWorldList_;
}

void BulletPhysics::RemoveFromWorld(PhysicsProxy& p) {
    btCollisionObject* o = p.object.get();
    if (!p.outsideWorldList) {
        world_->removeCollisionObject(o);
        return;
    }
    if (btBroadphaseProxy* handle = o->getBroadphaseHandle()) {
        // Pairs go first, which also frees the contact algorithms cached in them; after
        // destroyProxy the handle is no longer valid, so the object must let go of it.
        broadphase_->getOverlappingPairCache()->cleanProxyFromPairs(handle, dispatcher_.get());
        broadphase_->destroyProxy(handle, dispatcher_.get());
        o->setBroadphaseHandle(nullptr);
    }
    p.outsideWorldList = false;
    --outsideWorldList_;
}

// Enters the proxy in two places: resting_, where its slot allows quick removal, and restingOn_,
// which groups proxies by transform because several colliders can share one. The transform then
// reports its moves to this object.
void BulletPhysics::StartResting(PhysicsProxy& p) {
    p.resting = true;
    p.standaloneIndex = resting_.size();
    resting_.push_back(&p);
    Transform* t = p.collider->transform();
    p.restingOn = t;
    restingOn_[t].push_back(&p);
    t->SetWatcher(this);
}

// Off the resting list and its transform's watch (the transform is alive: a gone transform has
// already been forgotten through TransformGone).
void BulletPhysics::StopResting(PhysicsProxy& p) {
    if (!p.resting) return;
    p.resting = false;
    // The last entry fills the gap. Removing A from [A, B, C] leaves [C, B] with C's index set to
    // 0; if p is itself the last entry, the assignments change nothing.
    PhysicsProxy* last = resting_.back();
    resting_[p.standaloneIndex] = last;
    last->standaloneIndex = p.standaloneIndex;
    resting_.pop_back();
    const auto it = restingOn_.find(p.restingOn);
    p.restingOn = nullptr;
    // With no entry left, TransformGone has already run, so the transform must not be touched.
    if (it == restingOn_.end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), &p), list.end());
    // The watcher is shared by the colliders resting on this transform, so it is cleared only when
    // the last of them leaves.
    if (list.empty()) {
        const_cast<Transform*>(it->first)->SetWatcher(nullptr);
        restingOn_.erase(it);
    }
}

// Only notes which transform moved; no Bullet object is updated here.
void BulletPhysics::WorldPlacementChanged(Transform& t) {
    movedResting_.push_back(&t);
    // A transform is listed again only after its world values were read since its last listing;
    // with no step for a while (a paused game) the list keeps each one once.
    if (movedResting_.size() > 2 * restingOn_.size() + 64) {
        // With 100 watched transforms, this happens once the list grows past 264 entries. Sorting
        // goes by address, so the order in which the moves arrived is lost.
        std::sort(movedResting_.begin(), movedResting_.end());
        movedResting_.erase(std::unique(movedResting_.begin(), movedResting_.end()), movedResting_.end());
    }
}

// Drops the map entry without reading the transform. The proxies keep their restingOn pointer,
// which StopResting uses just as a lookup key.
void BulletPhysics::TransformGone(Transform& t) {
    restingOn_.erase(&t);
}

void BulletPhysics::MakeMoving(PhysicsProxy& p) {
    if (p.moving || !p.object) return;
    p.moving = true;
    // Moved once, likely to move again: from now on it is looked at every step. It stays out of
    // Bullet's list of objects, where a kinematic object standing alone has nothing to do.
    if (p.resting) {
        // Must come before the index is overwritten, because StopResting finds the slot in
        // resting_ through it.
        StopResting(p);
        p.standaloneIndex = standalone_.size();
        standalone_.push_back(&p);
    }
    btCollisionObject* o = p.object.get();
    int flags = o->getCollisionFlags();
    flags &= ~btCollisionObject::CF_STATIC_OBJECT;
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    o->setCollisionFlags(flags);
    o->forceActivationState(DISABLE_DEACTIVATION);
    // The filter is changed in place on the broad phase entry. A solid leaves the static group for
    // the kinematic one; a trigger keeps the group and mask it was placed with.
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
            PhysicsProxy* po = other ? ProxyOf(*other) : nullptr;
            if (!po) continue;
            if (btCollisionObject* oo = ObjectOf(*po)) SetIgnored(*oo, *o, false);
        }
        RemoveFromWorld(p);
        p.object.reset();
        // Swap-remove from the list of objects of their own it is on.
        if (p.resting) {
            StopResting(p);
        } else {
            PhysicsProxy* last = standalone_.back();
            standalone_[p.standaloneIndex] = last;
            last->standaloneIndex = p.standaloneIndex;
            standalone_.pop_back();
        }
    } else if (p.placement == Placement::Part) {
        PhysicsBody* b = p.body;
        // The body's compound holds this collider's shape: take the body out now, rebuild it on the next
        // flush.
        UnbuildBody(*b);
        // Done after the body is taken down, because UnbuildBody walks the parts to clear ignore
        // entries and this collider's entries must be included.
        b->parts.erase(std::remove(b->parts.begin(), b->parts.end(), &p), b->parts.end());
        // UnbuildBody returns early when there is no Bullet body, so the rebuild is requested here
        // for that case too.
        b->shapeDirty = true;
        dirty_ = true;
        p.body = nullptr;
    }
    p.placement = Placement::None;
}

// For a part this is the whole body's object, so ignoring a part affects the entire body. The
// result is null for an unplaced collider, and for a part whose body is not built at the moment,
// so callers must check it.
btCollisionObject* BulletPhysics::ObjectOf(const PhysicsProxy& p) const {
    if (p.placement == Placement::Standalone) return p.object.get();
    if (p.placement == Placement::Part && p.body) return p.body->body.get();
    return nullptr;
}

// Makes a new Bullet body from the current parts. Velocity survives a rebuild because UnbuildBody
// saves it on the Rigidbody and it is put back near the end.
void BulletPhysics::BuildBody(PhysicsBody& b) {
    UnbuildBody(b);
    // Cleared after UnbuildBody, which sets it.
    b.shapeDirty = false;
    b.stepped = b.between = false;  // a new body starts where its placement stands
    Rigidbody& rb = *b.rb;
    const btTransform pose = Pose(*rb.transform());
    // Children are placed relative to the body: with the body at x = 5, a collider at x = 7 and a
    // shape offset of 1, the child sits at x = 3.
    const btTransform inverse = pose.inverse();
    btCollisionShape* shape = emptyShape_.get();
    if (b.parts.size() == 1) {
        PhysicsProxy& p = *b.parts[0];
        const btTransform rel = inverse * Pose(*p.collider->transform()) * p.offset;
        // A single shape sitting exactly on the body is used directly, without a compound. The
        // rotation test takes the absolute value of w because 1 and -1 both mean no rotation.
        const bool identity =
            rel.getOrigin().length2() < 1e-12f && std::abs(std::abs(rel.getRotation().w()) - 1.0f) < 1e-6f;
        if (identity) {
            shape = p.shape.get();
            p.childIndex = 0;
        }
    }
    // Reached with several parts, or with one that is shifted or turned against the body.
    if (shape == emptyShape_.get() && !b.parts.empty()) {
        b.compound = std::make_unique<btCompoundShape>(b.parts.size() > 8, static_cast<int>(b.parts.size()));
        for (size_t i = 0; i < b.parts.size(); ++i) {
            PhysicsProxy& p = *b.parts[i];
            b.compound->addChildShape(inverse * Pose(*p.collider->transform()) * p.offset, p.shape.get());
            // Resolve maps the child index of a contact or hit back to the same position in parts,
            // so children must be added in that order.
            p.childIndex = static_cast<int>(i);
        }
        shape = b.compound.get();
    }
    const bool kinematic = rb.isKinematic;
    // Bullet treats mass 0 as immovable, so a dynamic body gets at least kMinMass.
    const float mass = kinematic ? 0.0f : std::max(rb.mass, kMinMass);
    btVector3 inertia(0, 0, 0);
    if (!kinematic) {
        // A body without colliders has no shape to derive inertia from, and zero inertia would
        // stop it from turning. It gets a tenth of its mass on each axis: mass 10 gives (1, 1, 1).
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
    // Has to follow addRigidBody, which gives a dynamic body the world's gravity and would undo a
    // body's choice to go without. It also sets the axis factors that the restored velocities are
    // multiplied by.
    ApplySettings(b, true);
    if (!kinematic) {
        body->setLinearVelocity(ToBt(rb.storedVelocity) * body->getLinearFactor());
        body->setAngularVelocity(ToBt(rb.storedAngularVelocity) * body->getAngularFactor());
    }
    b.watch.Snapshot(rb.transform());
    for (PhysicsProxy* p : b.parts) RefreshIgnores(*p->collider);
    // Iterates over a copy, so a listener may add or remove listeners during the call. The body is
    // checked each time because a callback may have taken it down.
    for (auto& [owner, listener] : std::vector(listeners_))
        if (owner == &rb && b.body) listener->BodyCreated(*b.body);
}

void BulletPhysics::UnbuildBody(PhysicsBody& b) {
    if (!b.body) return;
    // Listeners hear of it while the body still exists and is still in the world, so they can let
    // go of what they attached to it.
    for (auto& [owner, listener] : std::vector(listeners_))
        if (owner == b.rb) listener->BodyDestroyed();
    btRigidBody* body = b.body.get();
    // Both sides are checked because the flag may already have changed while the Bullet body is
    // still of the old kind. When a kinematic body turns dynamic, the velocities stored earlier
    // are kept.
    if (!b.rb->isKinematic && !body->isStaticOrKinematicObject()) {
        b.rb->storedVelocity = ToGlm(body->getLinearVelocity());
        b.rb->storedAngularVelocity = ToGlm(body->getAngularVelocity());
    }
    // Partners outlive this body, so its address is taken off their ignore lists before it is
    // freed.
    for (PhysicsProxy* p : b.parts) {
        for (auto& [x, y] : ignored_) {
            const Collider* other = x == p->collider ? y : y == p->collider ? x : nullptr;
            PhysicsProxy* po = other ? ProxyOf(*other) : nullptr;
            if (!po) continue;
            if (btCollisionObject* oo = ObjectOf(*po)) SetIgnored(*oo, *body, false);
        }
    }
    // The order matters: the world lets go of the body first, and the compound is freed last
    // because the body points to it. The parts' own shapes stay with their proxies.
    world_->removeRigidBody(body);
    b.body.reset();
    b.compound.reset();
    b.shapeDirty = true;
    dirty_ = true;
}

// Compares the component's settings with those last applied and passes on only the groups that
// differ; force passes on all that suit the body's kind.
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
        // Written as a negation so that NaN is caught along with zero and negative masses.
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
        // Refreshes the world-space inertia at once; it would otherwise keep the old mass until
        // Bullet next updates it.
        body->updateInertiaTensor();
    }
    if (force || now.drag != b.applied.drag || now.angularDrag != b.applied.angularDrag) {
        // Bullet scales velocity by (1 - damping) to the power of the time step, so this
        // conversion yields exp(-drag * time). Drag 1 becomes damping of about 0.632, leaving
        // about 37% of the speed after one second. Negative drag counts as 0.
        const float lin = 1.0f - std::exp(-std::max(rb.drag, 0.0f));
        const float ang = 1.0f - std::exp(-std::max(rb.angularDrag, 0.0f));
        body->setDamping(lin, ang);
    }
    if (force || now.useGravity != b.applied.useGravity) {
        // The flag stops the world from handing its gravity to this body later, and the explicit
        // value takes effect now; both are needed.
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
        // The factors act on later forces and impulses, so motion already under way along a frozen
        // axis is removed here: velocity (3, -2, 0) with Y frozen becomes (3, 0, 0).
        if (!rb.isKinematic) {
            body->setLinearVelocity(body->getLinearVelocity() * body->getLinearFactor());
            body->setAngularVelocity(body->getAngularVelocity() * body->getAngularFactor());
        }
    }
    // A sleeping body would not react to the new settings until something else woke it. A forced
    // call comes from BuildBody, where the body is new.
    if (!force) body->activate(true);
    b.applied = now;
}
