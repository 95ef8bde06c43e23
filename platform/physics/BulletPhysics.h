// The physics world on Bullet: colliders, rigid bodies, trigger volumes and
// character controllers as Bullet objects, one simulation step per fixed
// step of the frame, and the trigger and collision calls that follow it.
#pragma once
#include <BulletDynamics/Vehicle/btVehicleRaycaster.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/IPhysicsWorld.h"
#include "core/Transform.h"
#include "platform/physics/PhysicsHandleTable.h"

class Engine;
class Transform;
struct PhysicsProxy;
struct PhysicsBody;

// A platform piece that rides on a rigid body's Bullet body (the vehicle):
// told when the body comes and goes, and called around every step.
class BulletBodyListener {
public:
    virtual ~BulletBodyListener() = default;
    virtual void BodyCreated(btRigidBody& body) = 0;
    virtual void BodyDestroyed() = 0;
    virtual void PreStep(float dt) = 0;
    virtual void PostStep(float dt) = 0;
};

class BulletPhysics : public IPhysicsWorld, private TransformWatcher {
public:
    // Steps only when called: the engine's setup binds Step as the frame's physics system.
    explicit BulletPhysics(Engine& engine);
    ~BulletPhysics() override;
    BulletPhysics(const BulletPhysics&) = delete;
    BulletPhysics& operator=(const BulletPhysics&) = delete;

    // ---- IPhysicsWorld ----
    glm::vec3 Gravity() const override;
    void SetGravity(const glm::vec3& gravity) override;
    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                 float maxDistance = kDefaultMaxDistance, int layerMask = kDefaultRaycastLayers,
                 bool hitTriggers = false) override;
    void IgnoreCollision(Collider& a, Collider& b, bool ignore = true) override;
    bool GetIgnoreCollision(const Collider& a, const Collider& b) const override;

    void AddCollider(Collider& collider) override;
    void RemoveCollider(Collider& collider) override;
    void ForgetCollider(Collider& collider) override;
    void AddRigidbody(Rigidbody& body) override;
    void RemoveRigidbody(Rigidbody& body) override;
    void ForgetRigidbody(Rigidbody& body) override;
    glm::vec3 GetVelocity(const Rigidbody& body) override;
    void SetVelocity(Rigidbody& body, const glm::vec3& velocity) override;
    glm::vec3 GetAngularVelocity(const Rigidbody& body) override;
    void SetAngularVelocity(Rigidbody& body, const glm::vec3& velocity) override;
    void AddForce(Rigidbody& body, const glm::vec3& force, ForceMode mode) override;
    void AddTorque(Rigidbody& body, const glm::vec3& torque, ForceMode mode) override;
    bool IsSleeping(const Rigidbody& body) override;
    void WakeUp(Rigidbody& body) override;
    CharacterMoveResult MoveCharacter(CharacterController& controller,
                                      const glm::vec3& displacement) override;

    // ---- the backend's own ----
    // One simulation step: pending joins, placements moved by code, the
    // simulation, placements written back, then trigger and collision calls.
    void Step(float dt);
    // Applies pending joins and leaves now (queries and steps do this themselves).
    void Flush();
    // Moving bodies' placements: between their last two stepped poses, `fraction` of the way
    // (what a frame draws and reads), or back at the stepped pose (what fixed-step code reads).
    // A placement moved by code since stays where the code put it.
    void ShowPosesBetweenSteps(float fraction);
    void ShowSteppedPoses();

    btDiscreteDynamicsWorld& World() { return *world_; }
    // The sizes of the contact and pair pools the world is made with (benchmarks build the
    // same world on bare Bullet).
    static btDefaultCollisionConstructionInfo CollisionPools();
    // For a benchmark of what the pair filter saves: pairs a body with its own triggers again,
    // as Bullet would, from the next pairs made on. The game never calls it.
    void PairOwnPartsForBenchmark(bool paired);
    // The Bullet body of a rigid body in the world, or null.
    btRigidBody* BodyOf(const Rigidbody& body);
    void AttachListener(Rigidbody& body, BulletBodyListener* listener);
    void DetachListener(Rigidbody& body, BulletBodyListener* listener);
    // Wheel rays that stand on what the chassis would collide with: never on the
    // chassis itself, trigger volumes, character capsules or ignored colliders.
    std::unique_ptr<btVehicleRaycaster> MakeWheelRaycaster(const btRigidBody& chassis);

    // For tests: pairs currently touching or overlapping, and objects in Bullet's world.
    size_t PairCount() const;
    int ObjectCount() const { return world_->getNumCollisionObjects() + outsideWorldList_; }
    // For tests: every object of the world, those kept in the broad phase only included.
    std::vector<btCollisionObject*> AllObjects() const;
    // For tests: colliders standing still, looked at only when their transform moves.
    size_t RestingCount() const { return resting_.size(); }

private:
    struct PairState;
    struct Event;
    class WheelRaycaster;
    PhysicsProxy* ProxyOf(const Collider& c) const;
    PhysicsBody* RecordOf(const Rigidbody& rb) const;
    PhysicsBody* BodyRecord(const Rigidbody& rb);
    PhysicsBody* FindOwner(const Collider& c) const;
    void Place(PhysicsProxy& p);
    void Unplace(PhysicsProxy& p);
    void PlaceStandalone(PhysicsProxy& p);
    void MakeMoving(PhysicsProxy& p);
    void BuildBody(PhysicsBody& b);
    void UnbuildBody(PhysicsBody& b);
    void ApplySettings(PhysicsBody& b, bool force);
    bool BuildShape(PhysicsProxy& p);
    void RemovePairsOf(PhysicsProxy& p, bool sendExits);
    void DropProxy(PhysicsProxy& p, bool sendExits);
    void DropBody(PhysicsBody& b);
    void SyncIn();
    bool SyncStandalone(PhysicsProxy& p);
    void SyncMovedResting();
    void SyncRestingTriggerFlags();
    void AddToWorld(PhysicsProxy& p, int group, int mask);
    void RemoveFromWorld(PhysicsProxy& p);
    void StartResting(PhysicsProxy& p);
    void StopResting(PhysicsProxy& p);
    void WorldPlacementChanged(Transform& t) override;
    void TransformGone(Transform& t) override;
    void SyncOut();
    void GatherPairs(std::vector<PairState>& out);
    void Dispatch(const std::vector<Event>& events);
    void RefreshIgnores(const Collider& c);
    void SyncIgnore(btCollisionObject* a, btCollisionObject* b);
    btCollisionObject* ObjectOf(const PhysicsProxy& p) const;
    bool IsIgnored(const Collider* a, const Collider* b) const;

    Engine& engine_;
    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::unique_ptr<btCollisionShape> emptyShape_;
    std::unique_ptr<btOverlapFilterCallback> pairFilter_;
    bool pairOwnParts_ = false;
    glm::vec3 gravity_{0.0f, -9.81f, 0.0f};

    std::vector<std::unique_ptr<PhysicsProxy>> proxies_;  // every collider in the world, join order
    std::vector<std::unique_ptr<PhysicsBody>> bodies_;    // every rigid body in the world, join order
    std::vector<PhysicsProxy*> unplaced_;                 // joined, waiting for Flush
    std::vector<PhysicsProxy*> standalone_;  // objects of their own that move: looked at every step
    std::vector<PhysicsProxy*> resting_;     // objects of their own that stand still
    // The resting colliders on each watched transform, and the watched transforms that moved
    // since the last step (a transform may be listed after it is gone: only looked up by address).
    std::unordered_map<const Transform*, std::vector<PhysicsProxy*>> restingOn_;
    std::vector<const Transform*> movedResting_;
    int outsideWorldList_ = 0;
    std::vector<std::unique_ptr<PhysicsProxy>> deadProxies_;
    std::vector<std::unique_ptr<PhysicsBody>> deadBodies_;
    PhysicsHandleTable<PhysicsProxy> proxyHandles_;
    PhysicsHandleTable<PhysicsBody> bodyHandles_;
    std::unordered_set<Collider*> knownColliders_;  // colliders that hold a pointer to this world
    std::unordered_set<Rigidbody*> knownBodies_;
    std::vector<std::pair<Rigidbody*, BulletBodyListener*>> listeners_;
    std::set<std::pair<const Collider*, const Collider*>> ignored_;
    std::vector<PairState> pairs_;  // touching last step, ordered by the proxies' join serials
    std::vector<PairState> scratchPairs_;
    std::vector<Event> scratchEvents_;
    uint64_t nextSerial_ = 1;
    bool dirty_ = false;
    int dispatchDepth_ = 0;  // inside trigger or collision calls: dead records must stay readable
};
