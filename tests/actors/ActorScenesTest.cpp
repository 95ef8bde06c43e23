// The actors' scene content: the on-foot scene of the build list and the rider rig
// template, loaded from the game's own asset files and played headless.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <string>

#include "actors/Controller.h"
#include "core/MathUtil.h"
#include "core/Transform.h"
#include "support/TestEngine.h"

namespace {

TEST(OnFootScene, IsInTheBuildListAndItsHeroHealsAtStep3AndSlidesOffTheSteepRamp) {
    TestEngine t;
    const auto& scenes = t.engine().BuildList();
    EXPECT_NE(std::find(scenes.begin(), scenes.end(), "OnFoot"), scenes.end());
    t.Start("OnFoot");
    auto* hero = t.Get<Controller>("/Hero");
    ASSERT_NE(hero, nullptr);
    t.Frames(30);
    // Step3 stands straight ahead of the hero.
    t.input().SetAxis("Vertical", 1.0f);
    for (int i = 0; i < 120 && !hero->isHealing; ++i) t.Frames(1);
    EXPECT_TRUE(hero->isHealing);
    ASSERT_TRUE(hero->fx);
    EXPECT_EQ(hero->fx->transform()->parent(), t.Obj("/Hero/FXPos")->transform());
    t.input().SetAxis("Vertical", 0.0f);

    // Dropped onto the 55 degree ramp (tagged "Wall"), it cannot stand there and slides off.
    Transform* body = t.Obj("/Hero")->transform();
    body->SetPosition({-8, 4.5f, 6.5f});
    t.Frames(5);
    const float high = body->position().y;
    t.Seconds(3.0);
    EXPECT_LT(body->position().y, high - 1.0f) << "slid down the slope";
    EXPECT_LT(body->position().z, 6.5f) << "toward the foot of the ramp";

    // The chase camera stays behind the hero.
    EXPECT_LT(MathUtil::Distance(t.Obj("/Main Camera")->transform()->position(), body->position()), 12.0f);
}

void ExpectLimbsOnGoals(TestEngine& t, const std::string& mount) {
    const std::string rig = mount + "/Rider/Hips";
    const std::pair<std::string, std::string> limbs[] = {
        {rig + "/Spine/RightShoulder/RightElbow/RightHand", mount + "/Goals/RightGrip"},
        {rig + "/Spine/LeftShoulder/LeftElbow/LeftHand", mount + "/Goals/LeftGrip"},
        {rig + "/RightThigh/RightKnee/RightFoot", mount + "/Goals/RightPeg"},
        {rig + "/LeftThigh/LeftKnee/LeftFoot", mount + "/Goals/LeftPeg"}};
    for (const auto& [limb, goal] : limbs) {
        ASSERT_NE(t.Obj(limb), nullptr) << limb;
        EXPECT_LT(glm::length(t.Obj(limb)->transform()->position() - t.Obj(goal)->transform()->position()),
                  1e-3f)
            << limb;
    }
}

TEST(RiderRigTemplate, TheRidersHandsAndFeetFollowTheFourGoalsOnTheVehicle) {
    TestEngine t;
    t.AddFixture("RiderRig");
    ASSERT_EQ(t.engine().LoadSceneNow("RiderRig"), "");
    // The rig comes from its prefab, placed on the fixture's bike.
    const TemplateRef mount = t.engine().FindTemplate("RiderMount");
    ASSERT_TRUE(mount);
    ASSERT_NE(t.engine().Instantiate(*mount, t.Obj("/Bike")->transform()), nullptr);
    t.Frames(2);
    ExpectLimbsOnGoals(t, "/Bike/RiderMount");

    // Placed on another vehicle, turned and moving, it grips that one.
    GameObject* car = t.engine().CreateGameObject("Car");
    car->transform()->SetPosition({10, 0.5f, -4});
    car->transform()->SetRotation(MathUtil::QuatFromEuler({0, 70, 0}));
    ASSERT_NE(t.engine().Instantiate(*mount, car->transform()), nullptr);
    t.Frames(2);
    ExpectLimbsOnGoals(t, "/Car/RiderMount");
    for (int i = 0; i < 30; ++i) {
        car->transform()->SetPosition(car->transform()->position() + glm::vec3(0.2f, 0, 0.1f));
        car->transform()->Rotate({0, 2, 0});
        t.Frames(1);
    }
    ExpectLimbsOnGoals(t, "/Car/RiderMount");
}

}  // namespace
