// Colliders standing still are kept out of the per-step walks: each change code makes to one
// (moved, its parent moved, scaled, disabled, destroyed, made a trigger) must still reach rays,
// bodies and trigger calls at the next step, exactly as for a collider looked at every step.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "core/Collider.h"
#include "core/Engine.h"
#include "core/IPhysicsWorld.h"
#include "core/Rigidbody.h"
#include "core/Transform.h"
#include "core/TypeRegistry.h"
#include "platform/physics/BulletPhysics.h"
#include "support/TestEngine.h"

namespace {

class TriggerLog : public Behaviour {
public:
    std::vector<std::string> log;
    void OnTriggerEnter(Collider& other) override { log.push_back("enter:" + other.gameObject()->name); }
};
GAME_REGISTER_COMPONENT(TriggerLog) {}

constexpr float kStep = 0.02f;

// A slab under a parent that has no collider of its own, a crate far away resting on the ground,
// and a few hundred posts, so the slab is one resting collider among many.
std::string Scene() {
    std::string posts;
    for (int i = 0; i < 300; ++i)
        posts += R"(,{"name": "Post)" + std::to_string(i) + R"(", "position": [)" +
                 std::to_string(-60 + (i % 30) * 2) + ", 0.5, " + std::to_string(40 + (i / 30) * 2) +
                 R"(], "components": [{"type": "BoxCollider"}]})";
    return R"({"objects": [
      {"name": "Ground", "position": [0, -10.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
      {"name": "Base", "position": [0, 0, 0], "children": [
        {"name": "Slab", "position": [0, -0.5, 0],
         "components": [{"type": "BoxCollider", "size": [4, 1, 4]}, {"type": "TriggerLog"}]}]})" +
           posts + "]}";
}

struct Change {
    const char* name;
    std::function<void(TestEngine&)> apply;
    bool hitAtOldPlace, hitAtNewPlace;  // a ray straight down at x = 0 and at x = 10, solid colliders only
    bool crateHeld;                     // a crate dropped onto x = 0 comes to rest on the slab
    const char* slabLog;                // what the slab's trigger calls said
};

class RestingColliders : public ::testing::TestWithParam<Change> {
protected:
    void Steps(int n) {
        for (int i = 0; i < n; ++i) t.engine().Step(kStep);
    }
    bool HitsSlab(float x) {
        RaycastHit hit;
        return t.engine().GetService<IPhysicsWorld>()->Raycast({x, 5, 0}, {0, -1, 0}, hit, 8.0f) &&
               hit.collider && hit.collider->gameObject()->name == "Slab";
    }
    TestEngine t;
};

TEST_P(RestingColliders, AChangeByCodeReachesRaysBodiesAndTriggerCalls) {
    const Change& change = GetParam();
    t.Load(Scene());
    Steps(3);
    auto* physics = t.engine().GetService<BulletPhysics>();
    ASSERT_GE(physics->RestingCount(), 302u) << "the still colliders rest";
    ASSERT_TRUE(HitsSlab(0.0f));
    change.apply(t);
    Steps(1);
    EXPECT_EQ(HitsSlab(0.0f), change.hitAtOldPlace) << change.name;
    EXPECT_EQ(HitsSlab(10.0f), change.hitAtNewPlace) << change.name;
    GameObject* crate = t.engine().CreateGameObject("Crate");
    crate->transform()->SetPosition({0, 2, 0});
    crate->AddComponent<BoxCollider>();
    crate->AddComponent<Rigidbody>();
    Steps(100);
    const float y = crate->transform()->position().y;
    if (change.crateHeld)
        EXPECT_NEAR(y, 0.5f, 0.05f) << change.name;
    else
        EXPECT_LT(y, -5.0f) << change.name;
    if (GameObject* slab = t.engine().FindByPath("/Base/Slab"); slab && slab->IsAlive()) {
        std::string log;
        for (const std::string& line : slab->GetComponent<TriggerLog>()->log) log += line;
        EXPECT_EQ(log, change.slabLog) << change.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RestingColliders,
    ::testing::Values(Change{"nothing", [](TestEngine&) {}, true, false, true, ""},
                      Change{"moved",
                             [](TestEngine& t) {
                                 t.Obj("/Base/Slab")->transform()->SetPosition({10, -0.5f, 0});
                             },
                             false, true, false, ""},
                      Change{"parent moved",
                             [](TestEngine& t) {
                                 t.Obj("/Base")->transform()->SetPosition({10, 0, 0});
                             },
                             false, true, false, ""},
                      Change{"scaled",
                             [](TestEngine& t) {
                                 t.Obj("/Base/Slab")->transform()->SetLocalScale({6, 1, 1});
                             },
                             true, true, true, ""},
                      Change{"disabled", [](TestEngine& t) { t.Obj("/Base/Slab")->SetActive(false); }, false,
                             false, false, ""},
                      Change{"destroyed", [](TestEngine& t) { t.engine().Destroy(t.Obj("/Base/Slab")); },
                             false, false, false, ""},
                      Change{"moved, then destroyed in the same frame",
                             [](TestEngine& t) {
                                 t.Obj("/Base")->transform()->SetPosition({10, 0, 0});
                                 t.engine().Destroy(t.Obj("/Base"));
                             },
                             false, false, false, ""},
                      Change{"made a trigger",
                             [](TestEngine& t) { t.Get<BoxCollider>("/Base/Slab")->isTrigger = true; }, false,
                             false, false, "enter:Crate"}),
    [](const ::testing::TestParamInfo<Change>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

// A resting collider made a trigger and back with nothing near it: rays follow the flag at
// once, and it is solid again for a body that comes down on it.
TEST(RestingColliderFlag, ATriggerFlagChangedFarFromEverythingIsHonouredWhenABodyArrives) {
    TestEngine t;
    t.Load(Scene());
    auto* world = t.engine().GetService<IPhysicsWorld>();
    auto* slab = t.Get<BoxCollider>("/Base/Slab");
    for (int i = 0; i < 3; ++i) t.engine().Step(kStep);
    RaycastHit hit;
    slab->isTrigger = true;
    EXPECT_FALSE(world->Raycast({0, 5, 0}, {0, -1, 0}, hit, 8.0f)) << "a trigger does not stop solid rays";
    EXPECT_TRUE(world->Raycast({0, 5, 0}, {0, -1, 0}, hit, 8.0f, IPhysicsWorld::kDefaultRaycastLayers, true));
    for (int i = 0; i < 10; ++i) t.engine().Step(kStep);
    slab->isTrigger = false;
    for (int i = 0; i < 10; ++i) t.engine().Step(kStep);
    EXPECT_TRUE(world->Raycast({0, 5, 0}, {0, -1, 0}, hit, 8.0f));
    GameObject* crate = t.engine().CreateGameObject("Crate");
    crate->transform()->SetPosition({0, 2, 0});
    crate->AddComponent<BoxCollider>();
    crate->AddComponent<Rigidbody>();
    for (int i = 0; i < 100; ++i) t.engine().Step(kStep);
    EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.05f);
    EXPECT_TRUE(t.Get<TriggerLog>("/Base/Slab")->log.empty());
}

// Every collider is counted as an object of the world, wherever it is kept.
TEST(RestingColliderCount, ObjectsStillCountWhetherRestingOrMoving) {
    TestEngine t;
    t.Load(Scene());
    t.engine().Step(kStep);
    auto* physics = t.engine().GetService<BulletPhysics>();
    const int objects = physics->ObjectCount();
    EXPECT_EQ(objects, 302);
    t.Obj("/Post0")->transform()->SetPosition({0, 30, 0});
    t.engine().Step(kStep);
    EXPECT_EQ(physics->ObjectCount(), objects) << "a moved collider is still one object";
    t.Obj("/Post1")->SetActive(false);
    t.engine().Step(kStep);
    EXPECT_EQ(physics->ObjectCount(), objects - 1);
}

}  // namespace
