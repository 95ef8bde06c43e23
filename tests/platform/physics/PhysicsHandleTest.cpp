// Physics handles carry their slot's generation: a handle kept past its record's removal
// names nothing, even once the slot holds a newer record.
#include <gtest/gtest.h>

#include "core/Collider.h"
#include "core/Engine.h"
#include "core/IPhysicsWorld.h"
#include "core/Rigidbody.h"
#include "platform/physics/PhysicsHandleTable.h"
#include "support/TestEngine.h"

TEST(PhysicsHandleTest, ARemovedRecordsHandleIsRefusedAfterItsSlotIsReused) {
    int first = 1, second = 2, third = 3;
    PhysicsHandleTable<int> table;
    EXPECT_EQ(table.Get(PhysicsHandle()), nullptr) << "the empty handle names nothing";
    const PhysicsHandle a = table.Add(&first);
    const PhysicsHandle b = table.Add(&second);
    ASSERT_EQ(table.Get(a), &first);
    ASSERT_EQ(table.Get(b), &second);

    table.Remove(a);
    EXPECT_EQ(table.Get(a), nullptr);
    EXPECT_TRUE(table.IsStale(a));
    const PhysicsHandle reused = table.Add(&third);
    ASSERT_EQ(reused.slot(), a.slot()) << "the freed slot is taken again";
    EXPECT_EQ(table.Get(reused), &third);
    EXPECT_EQ(table.Get(a), nullptr) << "the old handle does not reach the new record";
    EXPECT_TRUE(table.IsStale(a));
    EXPECT_FALSE(table.IsStale(reused));

    table.Remove(a);  // a stale handle removes nothing
    EXPECT_EQ(table.Get(reused), &third);
    EXPECT_EQ(table.Get(b), &second);
    EXPECT_EQ(table.Get(PhysicsHandle(99, 1)), nullptr) << "a slot the table never had";
    EXPECT_FALSE(table.IsStale(PhysicsHandle(99, 1)));
}

// Through the world: a copy of a removed body's handle on another rigid body must not
// steer the body that took its slot.
TEST(PhysicsHandleTest, TheWorldRefusesAHandleThatOutlivedItsBody) {
    TestEngine t;
    t.Load(R"({"objects": [
        {"name": "Old", "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "useGravity": false}]},
        {"name": "Holder", "active": false, "components": [{"type": "Rigidbody", "useGravity": false}]}]})");
    IPhysicsWorld& world = *t.engine().GetService<IPhysicsWorld>();
    t.Frames(1);
    const PhysicsHandle kept = t.Get<Rigidbody>("/Old")->physicsHandle;
    ASSERT_TRUE(kept);
    t.engine().Destroy(t.Obj("/Old"));
    t.Frames(1);

    GameObject* fresh = t.engine().CreateGameObject("New");
    fresh->AddComponent<BoxCollider>();
    Rigidbody* body = fresh->AddComponent<Rigidbody>();
    body->useGravity = false;
    t.Frames(1);
    ASSERT_EQ(body->physicsHandle.slot(), kept.slot()) << "the new body took the old slot";

    Rigidbody* holder = t.Get<Rigidbody>("/Holder");
    holder->physicsHandle = kept;
    world.SetVelocity(*holder, glm::vec3(0, 0, 9));
    world.AddForce(*holder, glm::vec3(0, 50, 0), ForceMode::VelocityChange);
    t.Frames(2);
    EXPECT_EQ(world.GetVelocity(*body), glm::vec3(0.0f)) << "the new body did not move for the stale handle";
}
