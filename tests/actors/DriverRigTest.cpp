// The seated driver of every player car: its bones come from the drawn model, and the IK pass
// puts that model's hands on the steering wheel (turning with the steering) and its feet on
// the pedals, in the shipped gameplay scene.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <string>

#include "core/Model.h"
#include "core/Render.h"
#include "core/Transform.h"
#include "platform/physics/VehicleController.h"
#include "saved/SaveKeys.h"
#include "support/TestEngine.h"

namespace {

Transform* FindBelow(Transform* under, const std::string& name) {
    for (Transform* child : under->children()) {
        if (child->gameObject()->name == name) return child;
        if (Transform* deeper = FindBelow(child, name)) return deeper;
    }
    return nullptr;
}

// Where a node of the car model is drawn, by the body's renderer that draws the model from `node`.
glm::vec3 DrawnPoint(const MeshRenderer& body, const std::string& point) {
    const Model& model = *body.model;
    const glm::mat4 base =
        body.transform()->LocalToWorld() * glm::inverse(model.NodeMatrix(model.FindNode(body.node)));
    return glm::vec3((base * model.NodeMatrix(model.FindNode(point)))[3]);
}

float Distance(Transform* a, Transform* b) {
    return glm::length(a->position() - b->position());
}

// The first level of each of the six vehicles (three levels a vehicle; level 16 is on foot).
class DriverRig : public ::testing::TestWithParam<int> {};

TEST_P(DriverRig, HandsGripTheTurningWheelFeetReachThePedalsAndHipsSitOnTheSeat) {
    const int level = GetParam();
    TestEngine t;
    t.prefs().SetInt(SaveKeys::LevelNumber, level);
    t.Start("GamePlay");
    t.Frames(2);  // the level controller shows the level played
    const std::string car = "/Levels/Level" + std::to_string(level) + "/Player";
    auto* controller = t.Get<VehicleController>(car);
    auto* body = t.Get<MeshRenderer>(car + "/Body");
    auto* drawn = t.Get<SkinnedMeshRenderer>(car + "/Body/Driver");
    ASSERT_TRUE(controller && body && body->model && drawn && drawn->model);
    Transform* driver = drawn->transform();

    // Every joint of the drawn model is a bone the solver can move, and the model follows them.
    ASSERT_TRUE(drawn->rootBone);
    for (const ModelSkin& skin : drawn->model->skins)
        for (int joint : skin.joints) {
            const std::string& name = drawn->model->nodes[static_cast<size_t>(joint)].name;
            EXPECT_NE(FindBelow(driver, name), nullptr) << name;
        }

    const std::string goals = car + "/Body";
    const std::pair<const char*, std::string> limbs[] = {{"LeftHand", goals + "/SteeringGoals/LeftGrip"},
                                                         {"RightHand", goals + "/SteeringGoals/RightGrip"},
                                                         {"LeftFoot", goals + "/LeftPedal"},
                                                         {"RightFoot", goals + "/RightPedal"}};
    controller->useInput = false;
    glm::vec3 rightHandStraight{0.0f}, leftHandStraight{0.0f};
    for (const float steer : {0.0f, 1.0f, -0.5f}) {
        controller->input.steer = steer;
        t.Frames(3);
        for (const auto& [bone, goal] : limbs) {
            Transform* limb = FindBelow(driver, bone);
            ASSERT_NE(limb, nullptr) << bone;
            ASSERT_NE(t.Obj(goal), nullptr) << goal;
            EXPECT_LT(Distance(limb, t.Obj(goal)->transform()), 0.03f) << bone << " at steer " << steer;
        }
        Transform* rightHand = FindBelow(driver, "RightHand");
        Transform* leftHand = FindBelow(driver, "LeftHand");
        // On the drawn rim (0.18 from the hub), not merely on a goal somewhere in the car.
        const glm::vec3 hub = DrawnPoint(*body, "SteeringWheel");
        EXPECT_LT(glm::length(rightHand->position() - hub), 0.25f) << steer;
        EXPECT_LT(glm::length(leftHand->position() - hub), 0.25f) << steer;
        if (steer == 0.0f) {
            rightHandStraight = rightHand->position();
            leftHandStraight = leftHand->position();
            // The hands sit either side of the hub, the left one on the car's left.
            EXPECT_LT(glm::dot(leftHand->position() - rightHand->position(), body->transform()->right()),
                      -0.2f);
        } else {
            // Steering right lifts the left hand and drops the right one; left, the other way.
            const glm::vec3 up = body->transform()->up();
            const float lift = glm::dot(leftHand->position() - leftHandStraight, up);
            const float drop = glm::dot(rightHand->position() - rightHandStraight, up);
            EXPECT_GT(lift * steer, 0.05f * std::abs(steer)) << steer;
            EXPECT_LT(drop * steer, -0.05f * std::abs(steer)) << steer;
        }
    }
    // The hips rest on the drawn seat.
    Transform* hips = FindBelow(driver, "Hips");
    ASSERT_NE(hips, nullptr);
    EXPECT_LT(glm::length(hips->position() - DrawnPoint(*body, "Seat")), 0.15f);
}

INSTANTIATE_TEST_SUITE_P(EveryVehicle, DriverRig, ::testing::Values(1, 4, 7, 10, 13, 17));

}  // namespace
