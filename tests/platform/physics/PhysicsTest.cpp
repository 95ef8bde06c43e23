// Physics on Bullet through the engine: trigger enter / stay / exit on both
// sides, collisions on impact, forces, frozen rotation, kinematic and moved
// bodies, ignored pairs, ray casts, the character controller, and the load
// errors for bad physics values in scene files.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/CharacterController.h"
#include "core/Collider.h"
#include "core/Engine.h"
#include "core/IPhysicsWorld.h"
#include "core/Log.h"
#include "core/Rigidbody.h"
#include "core/Transform.h"
#include "core/TypeRegistry.h"
#include "platform/physics/BulletPhysics.h"
#include "support/TestEngine.h"

namespace {

// Hears every physics call its object gets.
class PhysicsProbe : public Behaviour {
public:
    // Enters, exits and collisions share this list in the order the calls came. Stays and
    // controller hits are kept out of it, so a test can compare the whole sequence without knowing
    // how many steps an overlap lasted.
    std::vector<std::string> log;  // "enter:Name", "exit:Name", "hit:Name"
    // Stays counted by the other object's name. Colliders whose objects share a name share a
    // count, and reading a name that was never heard adds it with 0.
    std::map<std::string, int> stays;
    // The sum over all names. Tests take it before and after one step, and the difference is the
    // number of stays that step delivered.
    int stayCalls = 0;
    // Copies, so that contacts can be checked after the callback has returned. The object,
    // collider and body pointers inside them still need those objects to exist when they are read.
    std::vector<Collision> collisions;
    std::vector<ControllerColliderHit> hits;

    void OnTriggerEnter(Collider& other) override { log.push_back("enter:" + other.gameObject()->name); }
    void OnTriggerStay(Collider& other) override {
        ++stayCalls;
        ++stays[other.gameObject()->name];
    }
    void OnTriggerExit(Collider& other) override { log.push_back("exit:" + other.gameObject()->name); }
    void OnCollisionEnter(const Collision& c) override {
        collisions.push_back(c);
        log.push_back("collide:" + c.gameObject->name);
    }
    void OnControllerColliderHit(const ControllerColliderHit& h) override { hits.push_back(h); }
};
// The scenes below ask for probes by this type name and give them no fields, hence the empty body.
GAME_REGISTER_COMPONENT(PhysicsProbe) {}

constexpr float kStep = 0.02f;  // the engine's fixed step: one frame of this length is one physics step

// GoogleTest builds a new fixture for each test, so each one starts with its own engine and no
// objects or ignored pairs carry over from another test.
class PhysicsTest : public ::testing::Test {
protected:
    // Advances exactly n physics steps, because each frame is as long as the fixed step. Tests
    // with other frame lengths have to drive the engine themselves.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) t.engine().Step(kStep);
    }
    // Dereferences the service without a check, so the engine must have a physics world registered
    // before this is called.
    IPhysicsWorld& world() { return *t.engine().GetService<IPhysicsWorld>(); }
    template <class T>
    T* Get(const std::string& path) {
        return t.Get<T>(path);
    }
    TestEngine t;
};

// Two spheres drift side by side through a trigger box without gravity.
const char* kThroughTrigger = R"({"objects": [
  {"name": "Zone", "tag": "Park", "position": [0, 0, 0],
   "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, {"type": "PhysicsProbe"}]},
  {"name": "A", "position": [-3, 0, -0.5],
   "components": [{"type": "SphereCollider", "radius": 0.25},
                  {"type": "Rigidbody", "useGravity": false, "velocity": [5, 0, 0]}, {"type": "PhysicsProbe"}]},
  {"name": "B", "position": [-3, 0, 0.5],
   "components": [{"type": "SphereCollider", "radius": 0.25},
                  {"type": "Rigidbody", "useGravity": false, "velocity": [5, 0, 0]}, {"type": "PhysicsProbe"}]}
]})";

// The spheres overlap the zone while their centres lie between x = -1.25 and 1.25 (half the box
// plus the radius). From -3 at 0.1 m a step that is about step 18 to step 42, well within the 100
// steps run. They are 1 m apart in z with radius 0.25, so they never touch each other.
TEST_F(PhysicsTest, TriggerEnterStayExitOnBothSidesWithOneStayPerColliderPerStep) {
    t.Load(kThroughTrigger);
    auto* zone = Get<PhysicsProbe>("/Zone");
    auto* a = Get<PhysicsProbe>("/A");
    int stepsWithBothInside = 0;
    for (int i = 0; i < 100; ++i) {
        // The running total is sampled around a single step, which turns it into the stays of that
        // step alone.
        const int before = zone->stayCalls;
        Steps(1);
        const int stays = zone->stayCalls - before;
        // Two colliders can be inside, so more than two stays would mean that a pair was reported
        // twice in one step.
        EXPECT_LE(stays, 2);
        if (stays == 2) ++stepsWithBothInside;
    }
    // Each sphere is inside for about (2 + 0.5) / 5 s = 25 steps: enter, ~24 stays, exit.
    EXPECT_EQ(zone->log, (std::vector<std::string>{"enter:A", "enter:B", "exit:A", "exit:B"}));
    // Guards against stays that arrive only now and then: the two spheres overlap the zone for the
    // same stretch of about 24 steps, and nearly all of those must deliver both calls.
    EXPECT_GE(stepsWithBothInside, 20);
    EXPECT_NEAR(zone->stays["A"], zone->stays["B"], 1);
    EXPECT_NEAR(zone->stays["A"], 24, 2);
    // The moving side hears the same, about the zone.
    EXPECT_EQ(a->log, (std::vector<std::string>{"enter:Zone", "exit:Zone"}));
    // Stays are sent to both sides of a pair, so the sphere's count of the zone must equal the
    // zone's count of the sphere exactly, with no tolerance.
    EXPECT_EQ(a->stays["Zone"], zone->stays["A"]);
    EXPECT_EQ(a->collisions.size(), 0u) << "a trigger never collides";
    // A frame that ends exactly on a step shows the pose from the start of that step.
    EXPECT_NEAR(t.Obj("/A")->transform()->position().x, -3 + 5 * 99 * kStep, 1e-3) << "never slowed down";
}

// Removal has to send the exit itself. If it waited for the next step, the collider passed to the
// callback would already be gone and its name could not be read.
TEST_F(PhysicsTest, ColliderThatLeavesTheWorldInsideATriggerIsSeenLeaving) {
    t.Load(kThroughTrigger);
    auto* zone = Get<PhysicsProbe>("/Zone");
    // At 0.1 m a step the spheres reach about x = 1, and the overlap lasts until 1.25.
    Steps(40);  // both well inside
    ASSERT_EQ(zone->log, (std::vector<std::string>{"enter:A", "enter:B"}));
    auto* a = Get<PhysicsProbe>("/A");
    t.engine().Destroy(t.Obj("/A"));
    EXPECT_EQ(zone->log.back(), "exit:A") << "at once, while the leaving collider can still be read";
    t.Obj("/B")->SetActive(false);
    EXPECT_EQ(zone->log.back(), "exit:B");
    // No step has run since the destroy, and the probe of A is read before one does. Its single
    // entry is the enter it heard earlier.
    EXPECT_EQ(a->log.size(), 1u) << "the leaving side hears nothing";
    // Both spheres are gone from the zone now, so the five steps that follow must leave this total
    // unchanged.
    const int stays = zone->stayCalls;
    Steps(5);
    EXPECT_EQ(zone->stayCalls, stays);
    // Shown again inside the zone: a fresh enter.
    t.Obj("/B")->SetActive(true);
    // Kept short because B was hidden near x = 1. Even at its full 5 m/s two steps bring it to
    // 1.2, still inside the limit of 1.25; more steps could log an exit after the enter and break
    // the check.
    Steps(2);
    EXPECT_EQ(zone->log.back(), "enter:B");
    // The zone itself hidden: the sphere inside sees it go.
    auto* b = Get<PhysicsProbe>("/B");
    // The reverse of the cases above: the trigger goes and the moving body stays. The side that
    // remains is the one told.
    t.Obj("/Zone")->SetActive(false);
    EXPECT_EQ(b->log.back(), "exit:Zone");
}

// The floor's top face is at y = 0 (-0.5 plus half of 1) and the crate's underside starts at 1.5,
// so the crate falls 1.5 m and rests with its centre at 0.5.
const char* kDropOnFloor = R"({"objects": [
  {"name": "Floor", "tag": "Wall", "position": [0, -0.5, 0],
   "components": [{"type": "BoxCollider", "size": [20, 1, 20]}, {"type": "PhysicsProbe"}]},
  {"name": "Crate", "position": [0, 2, 0],
   "components": [{"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Rigidbody", "mass": 2},
                  {"type": "PhysicsProbe"}]}
]})";

TEST_F(PhysicsTest, FallingBodyCollidesOnceOnImpactAndComesToRest) {
    t.Load(kDropOnFloor);
    auto* crate = Get<PhysicsProbe>("/Crate");
    auto* floor = Get<PhysicsProbe>("/Floor");
    // The fall takes about 0.55 s, or 28 steps. The rest of the 3 s is resting contact, where a
    // repeated collision report would show up.
    Steps(150);
    ASSERT_EQ(crate->collisions.size(), 1u) << "resting contact is no new collision";
    ASSERT_EQ(floor->collisions.size(), 1u);
    // A reference into the probe's vector. It holds because no further step runs in this test; a
    // new collision could move the elements.
    const Collision& c = crate->collisions[0];
    EXPECT_EQ(c.gameObject->name, "Floor");
    EXPECT_EQ(c.collider, Get<BoxCollider>("/Floor"));
    // The floor has a collider but no rigid body, so the crate gets null here. The floor's own
    // report, checked below, names the crate's body.
    EXPECT_EQ(c.rigidbody, nullptr);
    // The normal is given from the receiver's view: up for the crate, and down in the floor's
    // report of the same impact.
    EXPECT_GT(c.contact.normal.y, 0.9f) << "points from the floor toward the crate";
    EXPECT_NEAR(c.contact.point.y, 0.0f, 0.1f);
    // Fell 1.5 m: about sqrt(2 * 9.81 * 1.5) = 5.4 m/s downward at impact.
    EXPECT_NEAR(c.relativeVelocity.y, -5.4f, 0.4f);
    EXPECT_EQ(floor->collisions[0].gameObject->name, "Crate");
    EXPECT_LT(floor->collisions[0].contact.normal.y, -0.9f);
    EXPECT_EQ(floor->collisions[0].rigidbody, Get<Rigidbody>("/Crate"));
    EXPECT_NEAR(t.Obj("/Crate")->transform()->position().y, 0.5f, 0.03f) << "the placement follows the body";
    EXPECT_NEAR(glm::length(Get<Rigidbody>("/Crate")->velocity()), 0.0f, 0.05f);
}

// Drops one shape at a time onto a flat mesh and compares the height at which its object comes to
// rest, which shows that size, centre, scale and direction all reach the simulated shape.
TEST_F(PhysicsTest, EveryShapeRestsOnTheFloorAtItsSize) {
    struct Case {
        // The fragment leaves its components list open on purpose; the scene text below appends
        // the Rigidbody and closes the brackets.
        std::string object;  // position, scale and components of the dropped object
        float restingY;
    };
    // The resting height is the distance from the object's origin to the lowest point of its
    // shape. A 0.4 high box centred at 0.2 has its base on the origin, giving 0. A capsule of
    // height 2 stands at 1 but lies along X at its radius, 0.25. With radius 0.5 and height 0.4
    // the capsule is no shorter than its own ball, so it rests at 0.5.
    const Case cases[] = {
        {R"("components": [{"type": "BoxCollider", "size": [1, 1, 1]})", 0.5f},
        {R"("components": [{"type": "BoxCollider", "size": [1, 0.4, 1], "center": [0, 0.2, 0]})", 0.0f},
        {R"("scale": [2, 2, 2], "components": [{"type": "BoxCollider"})", 1.0f},
        {R"("components": [{"type": "SphereCollider", "radius": 0.3})", 0.3f},
        {R"("components": [{"type": "CapsuleCollider", "radius": 0.25, "height": 2})", 1.0f},
        {R"("components": [{"type": "CapsuleCollider", "radius": 0.25, "height": 2, "direction": "X"})",
         0.25f},
        {R"("components": [{"type": "CapsuleCollider", "radius": 0.5, "height": 0.4})", 0.5f},
        {R"("components": [{"type": "MeshCollider", "convex": true,
            "vertices": [[-0.5,0,-0.5],[0.5,0,-0.5],[0.5,0,0.5],[-0.5,0,0.5],[0,0.8,0]],
            "triangles": [0,1,2, 0,2,3, 0,1,4, 1,2,4, 2,3,4, 3,0,4]})",
         0.0f},
    };
    for (const Case& c : cases) {
        TestEngine e;
        // The floor is a plain quad of two triangles without a body, wound so that they face up:
        // for the first, (20, 0, 20) cross (20, 0, 0) points along +y. Rotation is frozen because
        // a standing capsule that tipped over would rest at another height.
        e.Load(R"({"objects": [
          {"name": "Floor", "components": [{"type": "MeshCollider",
            "vertices": [[-10, 0, -10], [10, 0, -10], [10, 0, 10], [-10, 0, 10]], "triangles": [0, 2, 1, 0, 3, 2]}]},
          {"name": "Thing", "position": [0, 3, 0], )" +
               c.object + R"(, {"type": "Rigidbody", "freezeRotation": true}]}]})");
        for (int i = 0; i < 150; ++i) e.engine().Step(kStep);
        EXPECT_NEAR(e.Obj("/Thing")->transform()->position().y, c.restingY, 0.03f) << c.object;
        RaycastHit hit;
        // The ray goes down at x = z = 3, clear of the dropped shape, which reaches at most 1 m
        // from the origin sideways. It starts 5 m above the floor, hence the distance expected
        // below.
        ASSERT_TRUE(e.engine().GetService<IPhysicsWorld>()->Raycast({3, 5, 3}, {0, -1, 0}, hit)) << c.object;
        EXPECT_EQ(hit.collider->gameObject()->name, "Floor");
        EXPECT_NEAR(hit.distance, 5.0f, 1e-3);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4);
    }
}

// Pushes a 2 kg body once in each mode and reads its speed before the step, after it and after one
// more, to separate modes that act immediately from those that act over a step.
TEST_F(PhysicsTest, ForceModesChangeVelocityAsTheirUnitsSay) {
    struct Case {
        ForceMode mode;
        glm::vec3 push;
        float expectedSpeed;  // on mass 2, after one step when the push spreads over it
        // True for the modes whose change can be read back from velocity() before a step has run.
        bool atOnce;
    };
    const Case cases[] = {
        {ForceMode::Impulse, {2, 0, 0}, 1.0f, true},         // 2 N s / 2 kg
        {ForceMode::VelocityChange, {2, 0, 0}, 2.0f, true},  // whatever the mass
        {ForceMode::Force, {100, 0, 0}, 1.0f, false},        // 100 N / 2 kg * 0.02 s
        {ForceMode::Acceleration, {50, 0, 0}, 1.0f, false},  // 50 m/s2 * 0.02 s
    };
    for (const Case& k : cases) {
        TestEngine e;
        e.Load(R"({"objects": [{"name": "Puck", "components": [
            {"type": "SphereCollider"}, {"type": "Rigidbody", "mass": 2, "useGravity": false}]}]})");
        auto* rb = e.Get<Rigidbody>("/Puck");
        rb->AddForce(k.push, k.mode);
        if (k.atOnce) {
            EXPECT_NEAR(rb->velocity().x, k.expectedSpeed, 1e-4) << static_cast<int>(k.mode);
        }
        e.engine().Step(kStep);
        EXPECT_NEAR(rb->velocity().x, k.expectedSpeed, 1e-4) << static_cast<int>(k.mode);
        // The push was given once, so a second step must add nothing. Were it kept, the 100 N
        // force would bring the speed to 2 m/s here; for the immediate modes the check shows that
        // the step does not apply them again.
        e.engine().Step(kStep);
        EXPECT_NEAR(rb->velocity().x, k.expectedSpeed, 1e-4) << "a force lasts one step";
    }
}

// Goes through one body's settings in stages: frozen as loaded, then released by code, then slowed
// by drag. Each stage starts from the state the last one left, so the order matters.
TEST_F(PhysicsTest, FrozenAxesAndSettingsChangedByCodeTakeEffect) {
    t.Load(R"({"objects": [{"name": "Top", "components": [
        {"type": "BoxCollider"}, {"type": "Rigidbody", "useGravity": false, "freezeRotation": true,
         "constraints": ["FreezePositionY"]}]}]})");
    auto* rb = Get<Rigidbody>("/Top");
    rb->AddTorque({0, 10, 0}, ForceMode::VelocityChange);
    // A push with a part along x, which is free, and a part along y, which is frozen. The x speed
    // must come through whole while y stays at zero.
    rb->AddForce({1, 1, 0}, ForceMode::VelocityChange);
    Steps(10);
    EXPECT_NEAR(glm::length(rb->angularVelocity()), 0.0f, 1e-6);
    EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-4);
    EXPECT_NEAR(rb->velocity().y, 0.0f, 1e-6);
    EXPECT_NEAR(t.Obj("/Top")->transform()->position().y, 0.0f, 1e-6);
    // Unfrozen and given gravity by code: both show at the next step.
    rb->freezeRotation = false;
    rb->constraints = RigidbodyConstraints::None;
    rb->useGravity = true;
    // The fields are plain values that a step picks up, so one step runs before the torque.
    // Otherwise the torque could meet axes that are still frozen.
    Steps(1);
    rb->AddTorque({0, 10, 0}, ForceMode::VelocityChange);
    Steps(10);
    // The scene sets no angular drag, so this expects 0.05 as the default. Ten steps are 0.2 s,
    // which leaves 10 * e^(-0.01), about 9.9 rad/s.
    EXPECT_NEAR(rb->angularVelocity().y, 10.0f * std::pow(std::exp(-0.05f), 10 * kStep), 0.05f);
    // Eleven steps of gravity give about 0.22 * 9.81 = 2.2 m/s downward; the limit of 1.5 only has
    // to show that gravity is on and y is free.
    EXPECT_LT(rb->velocity().y, -1.5f);
    // Drag: e^(-drag) of the speed is left after a second.
    rb->useGravity = false;
    rb->drag = 1.0f;
    rb->SetVelocity({10, 0, 0});
    // Fifty steps make one second, so 10 m/s falls to 10 / e, about 3.68 m/s.
    Steps(50);
    EXPECT_NEAR(rb->velocity().x, 10.0f * std::exp(-1.0f), 0.05f);
}

TEST_F(PhysicsTest, PlacementsMovedByCodeMoveBodiesTriggersAndStaticColliders) {
    t.Load(R"({"objects": [
      {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
      {"name": "Crate", "position": [0, 0.5, 0],
       "components": [{"type": "BoxCollider"}, {"type": "Rigidbody"}, {"type": "PhysicsProbe"}]},
      {"name": "Gate", "position": [10, 1, 0],
       "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 3, 3]}, {"type": "PhysicsProbe"}]},
      {"name": "Pusher", "position": [-10, 0.5, 0],
       "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "isKinematic": true}]}
    ]})");
    // Lets the crate settle, so the checks after the teleport see the effect of the move and not
    // leftovers of the start.
    Steps(60);
    auto* crate = t.Obj("/Crate");
    // Teleported by code: the body goes along.
    crate->transform()->SetPosition({5, 0.5f, 5});
    // Without the body following, the steps would write the old simulated pose back over the new
    // placement.
    Steps(5);
    EXPECT_NEAR(crate->transform()->position().x, 5.0f, 0.01f);
    EXPECT_NEAR(crate->transform()->position().z, 5.0f, 0.01f);
    // A static trigger moved over a resting body finds it (and, with no body of its own, not the floor).
    t.Obj("/Gate")->transform()->SetPosition({5, 1, 5});
    Steps(2);
    // The gate reaches down to y = -0.5 and so overlaps the floor as well. The exact comparison
    // shows that this static pair is not reported.
    EXPECT_EQ(Get<PhysicsProbe>("/Gate")->log, (std::vector<std::string>{"enter:Crate"}));
    // A kinematic body moved a little every step shoves the crate along.
    auto* pusher = t.Obj("/Pusher")->transform();
    // The pusher's face is now at x = 3.5 and the crate's near face at 4.5, a gap of 1 m. The jump
    // gets a step of its own, apart from the small moves that do the shoving.
    pusher->SetPosition({3, 0.5f, 5});
    Steps(1);
    for (int i = 0; i < 50; ++i) {
        // Fifty moves of 0.04 m bring the pusher from 3 to 5 and its face to 5.5, so a crate half
        // a metre deep on that side must end near x = 6.
        pusher->SetPosition(pusher->position() + glm::vec3(0.04f, 0, 0));  // 2 m/s
        Steps(1);
    }
    EXPECT_NEAR(pusher->position().x, 5.0f, 1e-4) << "kinematic bodies go where they are put";
    EXPECT_GT(crate->transform()->position().x, 5.8f) << "shoved about a metre";
}

// Flips isTrigger on each side of a resting contact in turn. The flag is a plain field, so the
// change shows only after a step, and both the contact and the trigger reports have to follow it.
TEST_F(PhysicsTest, TriggerFlagChangedByCodeTakesEffectAtTheNextStep) {
    t.Load(kDropOnFloor);
    Steps(100);
    auto* floor = Get<BoxCollider>("/Floor");
    auto* crate = Get<BoxCollider>("/Crate");
    floor->isTrigger = true;
    Steps(3);
    // The last entry before the flip was the collision from the crate's landing, so an enter at
    // the end of the log can only come from the changed flag.
    EXPECT_EQ(Get<PhysicsProbe>("/Floor")->log.back(), "enter:Crate") << "overlapping now, not resting";
    Steps(60);
    EXPECT_LT(t.Obj("/Crate")->transform()->position().y, -2.0f) << "fell through";
    // The crate's own collider turned trigger leaves its body: the body falls on with no shape.
    floor->isTrigger = false;
    t.Obj("/Crate")->transform()->SetPosition({0, 2, 0});
    // The crate has been falling for more than a second. Its speed is cleared along with the move,
    // so that it drops from rest instead of striking the floor at the old speed.
    Get<Rigidbody>("/Crate")->SetVelocity({0, 0, 0});
    Steps(60);
    EXPECT_NEAR(t.Obj("/Crate")->transform()->position().y, 0.5f, 0.03f) << "the floor holds again";
    crate->isTrigger = true;
    // In 0.6 s a free body falls about 1.8 m, from 0.5 to well below the floor's top at 0.
    Steps(30);
    EXPECT_LT(t.Obj("/Crate")->transform()->position().y, 0.0f);
}

TEST_F(PhysicsTest, IgnoredPairsPassThroughAndReportNothing) {
    t.Load(R"({"objects": [
      {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
      {"name": "Ghost", "position": [-2, 1, 0],
       "components": [{"type": "BoxCollider"}, {"type": "Rigidbody"}, {"type": "PhysicsProbe"}]},
      {"name": "Solid", "position": [2, 1, 0],
       "components": [{"type": "BoxCollider"}, {"type": "Rigidbody"}, {"type": "PhysicsProbe"}]}
    ]})");
    auto* floor = Get<BoxCollider>("/Floor");
    world().IgnoreCollision(*Get<BoxCollider>("/Ghost"), *floor);
    // Asked with the two colliders swapped: an ignored pair has no order.
    EXPECT_TRUE(world().GetIgnoreCollision(*floor, *Get<BoxCollider>("/Ghost")));
    // One second, in which a free body falls about 4.9 m. The solid crate, a control under the
    // same conditions, has only 0.5 m to fall and is at rest by then.
    Steps(50);
    EXPECT_LT(t.Obj("/Ghost")->transform()->position().y, -1.0f) << "fell through";
    EXPECT_NEAR(t.Obj("/Solid")->transform()->position().y, 0.5f, 0.03f);
    EXPECT_TRUE(Get<PhysicsProbe>("/Ghost")->collisions.empty());
    EXPECT_EQ(Get<PhysicsProbe>("/Solid")->collisions.size(), 1u);
    // Undone: the floor holds again.
    world().IgnoreCollision(*Get<BoxCollider>("/Ghost"), *floor, false);
    t.Obj("/Ghost")->transform()->SetPosition({-2, 1, 0});
    // Clears the speed from the long fall, so the ghost lands from 1 m as the solid crate did.
    Get<Rigidbody>("/Ghost")->SetVelocity({0, 0, 0});
    Steps(50);
    EXPECT_NEAR(t.Obj("/Ghost")->transform()->position().y, 0.5f, 0.03f);
    // The first fall recorded nothing, so this one entry belongs to the landing after the pair was
    // restored.
    EXPECT_EQ(Get<PhysicsProbe>("/Ghost")->collisions.size(), 1u);
}

TEST_F(PhysicsTest, RaycastFindsTheNearestColliderInTheMaskAndSkipsTriggers) {
    t.Load(R"({"objects": [
      {"name": "Near", "layer": 8, "position": [0, 0, 5], "components": [{"type": "BoxCollider"}]},
      {"name": "Far", "position": [0, 0, 10], "components": [{"type": "SphereCollider", "radius": 1}]},
      {"name": "Mist", "position": [0, 0, 2],
       "components": [{"type": "BoxCollider", "isTrigger": true}]},
      {"name": "Body", "position": [0, 3, 0], "children": [
        {"name": "Part", "position": [0, 0, 4], "components": [{"type": "BoxCollider"}]}],
       "components": [{"type": "Rigidbody", "isKinematic": true}, {"type": "BoxCollider"}]}
    ]})");
    RaycastHit hit;
    // The direction has length 2 on purpose. The distance must still come out in metres, 4.5 to
    // the near face of the box at z = 5, not in multiples of the direction. The trigger in front,
    // at z = 2, is passed over by default.
    ASSERT_TRUE(world().Raycast({0, 0, 0}, {0, 0, 2}, hit));
    EXPECT_EQ(hit.collider->gameObject()->name, "Near");
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-3);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4);
    // The mask has the bit of layer 8 cleared, so Near is skipped and the ray goes on to the
    // sphere, whose surface is at 10 - 1 = 9.
    ASSERT_TRUE(world().Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, ~(1 << 8)));
    EXPECT_EQ(hit.collider->gameObject()->name, "Far");
    EXPECT_NEAR(hit.distance, 9.0f, 1e-3);
    // The same ray cut to 4 m ends before Near at 4.5. The call after it keeps that length and
    // lets triggers count, and so finds Mist with its face at 1.5.
    EXPECT_FALSE(world().Raycast({0, 0, 0}, {0, 0, 1}, hit, 4.0f));
    ASSERT_TRUE(world().Raycast({0, 0, 0}, {0, 0, 1}, hit, 4.0f, IPhysicsWorld::kDefaultRaycastLayers, true));
    EXPECT_EQ(hit.collider->gameObject()->name, "Mist");
    // A body of two colliders tells which one was hit.
    ASSERT_TRUE(world().Raycast({0, 3, -5}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, Get<BoxCollider>("/Body"));
    // Coming from the other end, the ray meets the child's box first. The body reported below
    // belongs to the parent, since the child has no rigid body of its own.
    ASSERT_TRUE(world().Raycast({0, 3, 10}, {0, 0, -1}, hit));
    EXPECT_EQ(hit.collider, Get<BoxCollider>("/Body/Part"));
    EXPECT_EQ(hit.rigidbody, Get<Rigidbody>("/Body"));
}

TEST_F(PhysicsTest, CollidersBelowABodyMoveWithItAndTheirTriggersReachTheBodysObject) {
    t.Load(R"({"objects": [
      {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
      {"name": "Cart", "position": [0, 3, 0],
       "components": [{"type": "Rigidbody", "useGravity": false, "velocity": [0, 0, 4]}, {"type": "PhysicsProbe"}],
       "children": [
         {"name": "Left", "position": [-1, 0, 0], "components": [{"type": "BoxCollider"}]},
         {"name": "Right", "position": [1, 0, 0], "components": [{"type": "BoxCollider"}, {"type": "PhysicsProbe"}]}]},
      {"name": "Line", "position": [0, 3, 6],
       "components": [{"type": "BoxCollider", "isTrigger": true, "size": [10, 2, 1]}, {"type": "PhysicsProbe"}]}
    ]})");
    auto* line = Get<PhysicsProbe>("/Line");
    auto* cart = Get<PhysicsProbe>("/Cart");
    // The cart's front has 5 m to go at 0.08 m a step, about 63 steps. The loop stops once both
    // enters are logged, and the bound of 80 keeps a failure from running on forever.
    for (int i = 0; i < 80 && line->log.size() < 2; ++i) Steps(1);
    // Both colliders of the cart cross the line, each its own pair.
    EXPECT_EQ(line->log, (std::vector<std::string>{"enter:Left", "enter:Right"}));
    // Moves past the step that brought the enters, so the step measured next is one in which both
    // colliders were already inside.
    Steps(1);
    const int before = line->stayCalls;
    Steps(1);
    EXPECT_EQ(line->stayCalls - before, 2) << "two colliders inside, two stays a step";
    // The cart's own object hears about both of its colliders; the child only about itself.
    EXPECT_EQ(cart->log, (std::vector<std::string>{"enter:Line", "enter:Line"}));
    EXPECT_EQ(Get<PhysicsProbe>("/Cart/Right")->log, (std::vector<std::string>{"enter:Line"}));
    EXPECT_NEAR(t.Obj("/Cart/Left")->transform()->position().x, -1.0f, 1e-4);
    EXPECT_GT(t.Obj("/Cart/Left")->transform()->position().z, 5.0f);
}

// ---------------------------------------------------------------- character controller

const char* kCourse = R"({"objects": [
  {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [60, 1, 60]}]},
  {"name": "Wall", "tag": "Wall", "position": [0, 1, 3],
   "components": [{"type": "BoxCollider", "size": [10, 2, 0.5]}]},
  {"name": "Kerb", "position": [-10, 0.1, 0], "components": [{"type": "BoxCollider", "size": [4, 0.2, 4]}]},
  {"name": "Ledge", "position": [10, 0.3, 0], "components": [{"type": "BoxCollider", "size": [4, 0.6, 4]}]},
  {"name": "Hero", "position": [0, 0.05, 0],
   "components": [{"type": "CharacterController", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0],
                   "slopeLimit": 45, "stepOffset": 0.3}, {"type": "PhysicsProbe"}]}
]})";

// Shared by the walking tests. The accessors look up /Hero at each call, so a scene with that
// object must be loaded first. The capsule's centre is at half its height, which puts the object's
// position at the feet: pos().y is the height above the ground.
class PhysicsCharacterTest : public PhysicsTest {
protected:
    CharacterController* cc() { return Get<CharacterController>("/Hero"); }
    PhysicsProbe* probe() { return Get<PhysicsProbe>("/Hero"); }
    glm::vec3 pos() { return t.Obj("/Hero")->transform()->position(); }
    // A frame of walking as game code does it: a horizontal speed plus a push down.
    void Walk(const glm::vec3& speed, int frames) {
        for (int i = 0; i < frames; ++i) {
            // Move takes a distance, not a speed, so metres per second are scaled to a frame of
            // 1/60 s. The 2 m/s downward part presses the character onto the ground in each move,
            // which is what keeps it reported as grounded.
            cc()->Move((speed + glm::vec3(0, -2, 0)) * (1.0f / 60.0f));
            t.Frames(1);
        }
    }
};

TEST_F(PhysicsCharacterTest, StandsOnTheFloorAndIsGrounded) {
    t.Load(kCourse);
    // Nothing has been moved yet, and grounded is a result of a move, so it starts out false even
    // this close to the floor.
    EXPECT_FALSE(cc()->isGrounded());
    Walk({0, 0, 0}, 30);
    EXPECT_TRUE(cc()->isGrounded());
    EXPECT_NEAR(pos().y, cc()->skinWidth, 0.01f) << "settles a skin's width above the floor";
    ASSERT_FALSE(probe()->hits.empty());
    const ControllerColliderHit& h = probe()->hits.back();
    EXPECT_EQ(h.gameObject->name, "Floor");
    EXPECT_GT(h.normal.y, 0.99f);
    // With no horizontal speed the move is straight down, so its direction must be the unit vector
    // along -y.
    EXPECT_NEAR(h.moveDirection.y, -1.0f, 1e-4);
    // A jump leaves the ground.
    cc()->Move({0, 0.5f, 0});
    EXPECT_FALSE(cc()->isGrounded());
    EXPECT_NEAR(pos().y, cc()->skinWidth + 0.5f, 0.02f);
}

TEST_F(PhysicsCharacterTest, SlidesAlongAWallAndReportsItsNormal) {
    t.Load(kCourse);
    // Settles onto the floor first and then drops the hits from that, so the hits checked later
    // come from the walk.
    Walk({0, 0, 0}, 5);
    probe()->hits.clear();
    // Walk diagonally into the wall (its face is at z = 2.75, its end at x = 5) for a second and a half.
    Walk({3, 0, 3}, 90);
    const glm::vec3 p = pos();
    // The wall's face at 2.75, less the capsule's radius of 0.4 and the skin it keeps free.
    EXPECT_NEAR(p.z, 2.75f - 0.4f - cc()->skinWidth, 0.03f) << "stopped at the wall";
    EXPECT_NEAR(p.x, 4.5f, 0.05f) << "kept sliding sideways along it at full speed across";
    EXPECT_TRUE(cc()->isGrounded());
    EXPECT_TRUE(Any(cc()->collisionFlags() & CollisionFlags::Sides));
    // The z speed asked for is 3 as well, but the wall cancels it. The velocity tells what was
    // covered, not what was requested.
    EXPECT_NEAR(cc()->velocity().x, 3.0f, 0.05f) << "what the last move made, per second";
    EXPECT_NEAR(cc()->velocity().z, 0.0f, 0.05f);
    bool sawWall = false;
    // The downward push makes the floor report hits too, so those are passed over and at least one
    // from the wall is required.
    for (auto& h : probe()->hits) {
        if (h.gameObject->name != "Wall") continue;
        sawWall = true;
        EXPECT_NEAR(h.normal.z, -1.0f, 0.01f);
        EXPECT_EQ(h.collider, Get<BoxCollider>("/Wall"));
        EXPECT_NEAR(h.point.z, 2.75f, 0.03f);
    }
    EXPECT_TRUE(sawWall);
    // Past the end of the wall it walks on unhindered.
    Walk({3, 0, 3}, 60);
    EXPECT_GT(pos().z, 3.5f);
    // A wall it is told to ignore does not stop it.
    t.Obj("/Hero")->transform()->SetPosition({0, 0.05f, 0});
    // The controller is passed as a collider, so the pair rule that holds for bodies has to be
    // honoured by Move as well.
    world().IgnoreCollision(*cc(), *Get<BoxCollider>("/Wall"));
    Walk({0, 0, 3}, 90);
    EXPECT_GT(pos().z, 4.0f);
}

TEST_F(PhysicsCharacterTest, StepsUpALowKerbButNotAHighLedge) {
    t.Load(kCourse);
    Walk({0, 0, 0}, 5);
    Walk({-6, 0, 0}, 90);  // onto the 0.2 m kerb whose edge is at x = -8
    // A full 9 m in 1.5 s: climbing the kerb must not cost any forward distance. The kerb's 0.2 m
    // is below the stepOffset of 0.3.
    EXPECT_NEAR(pos().x, -9.0f, 0.05f);
    EXPECT_NEAR(pos().y, 0.2f + cc()->skinWidth, 0.03f);
    // Three metres short of the ledge, with a walk long enough for four, so that the ledge and not
    // the time is what ends it. Its 0.6 m is twice the stepOffset.
    t.Obj("/Hero")->transform()->SetPosition({5, 0.05f, 0});
    Walk({4, 0, 0}, 60);  // into the 0.6 m ledge whose face is at x = 8
    EXPECT_NEAR(pos().x, 8.0f - 0.4f - cc()->skinWidth, 0.03f);
    EXPECT_LT(pos().y, 0.1f);
}

TEST_F(PhysicsCharacterTest, ClimbsGentleSlopesButNotOnesSteeperThanTheLimit) {
    // Two angles on either side of the 45 degree limit, the nearest only 5 degrees away, each in a
    // fresh engine.
    for (float angle : {30.0f, 40.0f, 50.0f, 60.0f}) {
        TestEngine e;
        // A ramp rising toward +z from z = 2, as a tilted box whose top face is the slope.
        const float rad = angle * 3.14159265f / 180.0f;
        const float half = 4.0f;
        // Starts at the foot of the slope (y = 0, z = 2), goes half the ramp's length up along it
        // to the middle of the top face, then half the box's thickness back along the face's
        // normal. For 30 degrees that is y = 2 - 0.43 = 1.57 and z = 2 + 3.46 + 0.25 = 5.71.
        const glm::vec3 c(0, std::sin(rad) * half - std::cos(rad) * 0.5f,
                          2 + std::cos(rad) * half + std::sin(rad) * 0.5f);
        e.Load(R"({"objects": [
          {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [60, 1, 60]}]},
          {"name": "Ramp", "position": [)" +
               std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z) +
               R"(], "rotation": [)" + std::to_string(-angle) + R"(, 0, 0],
           "components": [{"type": "BoxCollider", "size": [6, 1, 8]}]},
          {"name": "Hero", "position": [0, 0.05, 0], "components": [
            {"type": "CharacterController", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0], "slopeLimit": 45}]}
        ]})");
        auto* hero = e.Get<CharacterController>("/Hero");
        // Three seconds at 4 m/s, enough to reach the ramp at z = 2 within the first half second
        // and spend the rest pushing against it.
        for (int i = 0; i < 180; ++i) {
            hero->Move(glm::vec3(0, -2, 4) / 60.0f);
            e.Frames(1);
        }
        const float y = e.Obj("/Hero")->transform()->position().y;
        if (angle < 45.0f) {
            EXPECT_GT(y, 2.0f) << "walked up the " << angle << " degree ramp";
        } else {
            // The capsule's round bottom may ride up a little where it meets the slope, so the
            // limit is a small height and not zero.
            EXPECT_LT(y, 0.35f) << "held at the foot of the " << angle << " degree ramp";
        }
    }
}

TEST_F(PhysicsCharacterTest, EntersTriggersLikeAnyCollider) {
    t.Load(R"({"objects": [
      {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [60, 1, 60]}]},
      {"name": "Zone", "position": [0, 1, 3],
       "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 2, 2]}, {"type": "PhysicsProbe"}]},
      {"name": "Hero", "position": [0, 0.05, 0], "components": [
        {"type": "CharacterController", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]}]}
    ]})");
    auto* hero = Get<CharacterController>("/Hero");
    // Six metres in all. The capsule touches the zone from z = 1.6 to 4.4, so the walk covers both
    // the enter and the exit. Neither object has a rigid body; the controller alone makes the pair
    // count.
    for (int i = 0; i < 120; ++i) {
        hero->Move(glm::vec3(0, -2, 3) / 60.0f);
        t.Frames(1);
    }
    EXPECT_EQ(Get<PhysicsProbe>("/Zone")->log, (std::vector<std::string>{"enter:Hero", "exit:Hero"}));
    EXPECT_GT(t.Obj("/Hero")->transform()->position().z, 5.5f) << "walked through it";
}

// ---------------------------------------------------------------- bad scene values

TEST(PhysicsScene, BadValuesAreLoadErrorsWithTheirPlace) {
    struct Case {
        // Unlike the fragments used for the shapes, these are complete component objects, and the
        // scene text below adds the closing brackets.
        std::string components;
        // Only a part of the error text, searched for within the whole, so the place that comes
        // before it is checked apart.
        std::string message;
    };
    const Case cases[] = {
        {R"({"type": "BoxCollider", "size": [1, -2, 1]})", "size must not be negative, got [1, -2, 1]"},
        {R"({"type": "SphereCollider", "radius": -0.5})", "radius must not be negative, got -0.5"},
        {R"({"type": "CapsuleCollider", "height": -1})", "height must not be negative"},
        {R"({"type": "CapsuleCollider", "direction": "W"})", "'\"W\"' is not a value of CapsuleDirection"},
        {R"({"type": "BoxCollider"}, {"type": "Rigidbody", "mass": 0})",
         "mass must be above 0 on a dynamic rigid body, got 0"},
        {R"({"type": "Rigidbody", "mass": -3})", "mass must be above 0 on a dynamic rigid body, got -3"},
        {R"({"type": "Rigidbody", "drag": -1})", "drag must not be negative"},
        {R"({"type": "Rigidbody", "constraints": ["FreezeRotation", "FreezeTime"]})",
         "'FreezeTime' is not a rigid body constraint"},
        {R"({"type": "MeshCollider", "vertices": [[0,0,0],[1,0,0],[0,0,1]], "triangles": [0, 1, 3]})",
         "triangle index 3 (entry 2) is outside the 3 vertices"},
        {R"({"type": "MeshCollider", "vertices": [[0,0,0],[1,0,0],[0,0,1]], "triangles": [0, 1]})",
         "triangles holds three vertex indices per triangle, got 2"},
        {R"({"type": "MeshCollider", "vertices": [[0,0,0],[1,0,0],[0,0,1]], "triangles": [0,1,2], "isTrigger": true})",
         "a concave mesh cannot be a trigger"},
        {R"({"type": "MeshCollider", "vertices": [[0,0,0],[1,0,0],[0,0,1]], "triangles": [0,1,2]}, {"type": "Rigidbody"})",
         "a concave mesh cannot move with a dynamic rigid body"},
        {R"({"type": "CharacterController", "slopeLimit": 120})",
         "slopeLimit must lie within 0 to 90 degrees"},
        {R"({"type": "CharacterController", "radius": 0})", "radius must be above 0"},
        {R"({"type": "CharacterController", "stepOffset": 5})", "stepOffset 5 is taller than the capsule"},
    };
    for (const Case& c : cases) {
        TestEngine e;
        // A valid object comes first, so the faulty one has index 1. An error that always named
        // the first object would be caught.
        const std::string scene =
            R"({"objects": [{"name": "Ok"}, {"name": "Thing", "components": [)" + c.components + "]}]}";
        const std::string err = e.engine().LoadSceneFromText(scene, "Bad");
        // The expected place stops before the component's index, because that differs: the mass of
        // 0, for example, sits in the second component.
        EXPECT_NE(err.find("Bad.json: at /objects/1/components/"), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << "expected '" << c.message << "' in: " << err;
        EXPECT_EQ(e.engine().FindByPath("/Thing"), nullptr) << "nothing of a broken file is left";
    }
    // The good forms of the same components load.
    TestEngine e;
    // The edges of the rules: a size of 0 is not negative, a mass of 0 is accepted once the body
    // is kinematic, and constraints may be a number instead of a list of names. An empty string
    // means the load succeeded.
    EXPECT_EQ(e.engine().LoadSceneFromText(R"({"objects": [{"name": "Fine", "components": [
        {"type": "BoxCollider", "size": [0, 1, 1]}, {"type": "Rigidbody", "mass": 0, "isKinematic": true,
         "constraints": 112}]}]})"),
              "");
}

}  // namespace

namespace {

// Records where its object stands at every physics step.
class StepReader : public Behaviour {
public:
    // One entry per physics step, not per frame: a frame can hold no step, one or more, so the
    // length of this list does not follow the frame count.
    std::vector<float> xs;
    void FixedUpdate() override { xs.push_back(transform()->position().x); }
};
GAME_REGISTER_COMPONENT(StepReader) {}

// At 6.5 m/s with no gravity the puck covers 0.13 m in a step of 0.02 s and about 0.108 m in a
// frame of 1/60 s, so a frame that showed raw step poses would move by 0 or 0.13 and stand out.
const char* kCoasting = R"({"objects": [
  {"name": "Puck", "position": [0, 0, 0],
   "components": [{"type": "SphereCollider", "radius": 0.25}, {"type": "StepReader"},
                  {"type": "Rigidbody", "useGravity": false, "velocity": [6.5, 0, 0]}]}
]})";

// Frames of 1/60 s over steps of 1/50 s: what a frame sees moves the same distance every
// frame, while code that runs at the steps sees exactly the stepped poses.
TEST(PoseBetweenSteps, SteadyMotionMovesEvenlyPerFrameAndStepsSeeTheSteppedPoses) {
    // None of these divides evenly into steps. At 1/144 s many frames contain no step, and at 1/30
    // s a frame contains one or two.
    for (float frame : {1.0f / 60.0f, 1.0f / 144.0f, 1.0f / 30.0f}) {
        TestEngine t;
        t.Load(kCoasting);
        Transform* puck = t.Obj("/Puck")->transform();
        // The frames before the first steps have no pair of poses to move between, so the
        // measurement starts after them.
        t.engine().RunFrames(10, frame);  // under way
        std::vector<float> perFrame;
        float last = puck->position().x;
        for (int i = 0; i < 120; ++i) {
            t.engine().Step(frame);
            perFrame.push_back(puck->position().x - last);
            last = puck->position().x;
        }
        // Checking the smallest and the largest movement covers all 120 frames; an average would
        // hide one that stood still followed by one that jumped.
        const auto [lo, hi] = std::minmax_element(perFrame.begin(), perFrame.end());
        EXPECT_NEAR(*lo, 6.5f * frame, 0.05f * 6.5f * frame) << "frame " << frame;
        EXPECT_NEAR(*hi, 6.5f * frame, 0.05f * 6.5f * frame) << "frame " << frame;

        const auto& xs = t.Get<StepReader>("/Puck")->xs;
        // Makes sure the loop below has something to compare. The shortest frames give the fewest
        // steps: 130 of 1/144 s are 0.9 s, about 45 steps.
        ASSERT_GT(xs.size(), 20u);
        for (size_t k = 1; k < xs.size(); ++k)
            ASSERT_NEAR(xs[k] - xs[k - 1], 6.5f * 0.02f, 1e-4f) << "step " << k << ", frame " << frame;
    }
}

// Code that moves an interpolated body puts it where it says, and the body goes on from there.
TEST(PoseBetweenSteps, APlacementMovedByCodeIsKeptAndSimulatedFromThere) {
    TestEngine t;
    t.Load(kCoasting);
    Transform* puck = t.Obj("/Puck")->transform();
    // Seven frames are 0.117 s: five steps and most of a sixth. The single frame after the move
    // therefore completes a step, without which xs would get no entry from the new place.
    t.engine().RunFrames(7, 1.0f / 60.0f);
    puck->SetPosition({-20.0f, 0.0f, 0.0f});
    t.engine().RunFrames(1, 1.0f / 60.0f);
    // One step from -20 reaches -19.87, and the frame may show anything between the two. A blend
    // with the pose from before the move would land far to the right of this range.
    EXPECT_LT(puck->position().x, -19.0f);
    EXPECT_GE(puck->position().x, -20.0f);
    const auto& xs = t.Get<StepReader>("/Puck")->xs;
    EXPECT_NEAR(xs.back(), -20.0f, 1e-4f) << "the next step starts at the moved placement";
}

}  // namespace
