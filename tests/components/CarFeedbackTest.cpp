// What a driver sees of the car's grip and hits: skid marks and dust behind sliding wheels and
// nothing behind rolling ones, and a camera shake that dies away without moving the camera.
#include <gtest/gtest.h>

#include "components/CameraShake.h"
#include "components/SkidMarks.h"
#include "components/WheelDust.h"
#include "core/Transform.h"
#include "level/MissionFixture.h"
#include "platform/physics/VehicleController.h"

namespace {

using namespace mission_fixture;

// Puts a simulated car through driving, sliding, braking and a crash, and reads back the skid
// marks, dust and camera shake that result. Start builds the scene as JSON from a ground, a main
// camera, a car with the feedback components and any walls, then runs 60 frames so the car stands
// on its wheels before the test acts. Tests write the controller's input directly, step frames and
// read the components' counters. The camera shakes only if a test passes a CameraShake component
// to Start.
json Camera(json extra = json::array()) {
    json components = json::array({{{"type", "Camera"}}});
    for (auto& c : extra) components.push_back(c);
    return {{"name", "Camera"}, {"tag", "MainCamera"}, {"position", {0, 4, -10}}, {"components", components}};
}

class CarFeedbackTest : public ::testing::Test {
protected:
    void Start(json cameraExtra = json::array(), json walls = json::array()) {
        // The cap of 40 marks is the limit the slide test checks against; change both together.
        json objects = json::array({Ground(), Camera(cameraExtra),
                                    CarObject(json::array({{{"type", "SkidMarks"}, {"maxMarks", 40}},
                                                           {{"type", "WheelDust"}},
                                                           {{"type", "HitShake"}}}))});
        for (auto& w : walls) objects.push_back(w);
        t.Load(json{{"objects", objects}}.dump());
        t.Frames(60);  // on its wheels
    }
    VehicleController* car() { return t.Get<VehicleController>("/Player"); }
    SkidMarks* marks() { return t.Get<SkidMarks>("/Player"); }
    WheelDust* dust() { return t.Get<WheelDust>("/Player"); }
    TestEngine t;
};

TEST_F(CarFeedbackTest, ASlideLeavesMarksOnTheRoadAndDustWhileRollingLeavesNeither) {
    Start();
    car()->input.throttle = 1.0f;
    t.Seconds(2.5);
    EXPECT_EQ(marks()->MarksLaid(), 0) << "gripping tyres leave no marks";
    EXPECT_EQ(dust()->PuffsShown(), 0);

    // Input stays as last written, so it is cleared first; otherwise the full throttle would carry
    // on into the slide.
    car()->input = {};
    car()->input.handbrake = true;
    car()->input.steer = 1.0f;
    // Puffs fade, so the peak over the 90 frames is kept instead of the number at the end.
    int mostPuffs = 0;
    for (int i = 0; i < 90; ++i) {
        t.Frames(1);
        mostPuffs = std::max(mostPuffs, dust()->PuffsShown());
    }
    EXPECT_GT(marks()->MarksLaid(), 8) << "a slide draws lines";
    EXPECT_GT(mostPuffs, 3) << "and throws up dust";

    // The strips lie flat on the road, under the pool's cap however long the slide.
    GameObject* laid = t.engine().FindByPath("/PlayerSkidMarks");
    // The strips hang under a root object of their own and not under the car, so they do not
    // travel with it.
    ASSERT_TRUE(laid);
    EXPECT_LE(laid->transform()->childCount(), 40);
    for (int i = 0; i < laid->transform()->childCount(); ++i) {
        const glm::vec3 p = laid->transform()->GetChild(i)->position();
        EXPECT_NEAR(p.y, 0.015f, 0.05f) << "strip " << i;
    }

    car()->input = {};
    car()->input.brake = 1.0f;
    t.Seconds(4.0);
    // Braking may still lay marks, so the count is taken after four seconds and compared a second
    // later.
    const int laidWhenStopped = marks()->MarksLaid();
    t.Seconds(1.0);
    EXPECT_EQ(marks()->MarksLaid(), laidWhenStopped) << "a standing car draws nothing";
    EXPECT_EQ(dust()->PuffsShown(), 0) << "the dust settles";
}

TEST_F(CarFeedbackTest, AShakeJoltsTheCameraAndLeavesItWhereItWas) {
    Start(json::array({{{"type", "CameraShake"}}}));
    Transform* camera = t.engine().FindByPath("/Camera")->transform();
    const glm::vec3 rest = camera->position();
    const glm::quat restRotation = camera->rotation();
    auto* shake = t.Get<CameraShake>("/Camera");
    ASSERT_TRUE(shake);
    shake->Shake(1.0f);
    float furthest = 0.0f;
    for (int i = 0; i < 12; ++i) {
        // A single frame may happen to pass close to the rest position, so the largest distance
        // over 12 frames counts.
        t.Frames(1);
        furthest = std::max(furthest, glm::distance(camera->position(), rest));
    }
    EXPECT_GT(furthest, 0.05f) << "the view jolts";
    // If the new shake replaced the old one, the strength would be at most 0.1 and fail the 0.3
    // limit.
    shake->Shake(0.1f);
    EXPECT_GT(shake->Strength(), 0.3f) << "a weaker shake does not cut a strong one short";
    t.Seconds(1.0);
    // Compared exactly: the strength has to reach zero, not just come near it.
    EXPECT_EQ(shake->Strength(), 0.0f);
    EXPECT_NEAR(glm::distance(camera->position(), rest), 0.0f, 1e-4f) << "no drift once it settles";
    // A quaternion and its negative are the same rotation, so the absolute dot product is compared
    // with 1.
    EXPECT_NEAR(std::abs(glm::dot(camera->rotation(), restRotation)), 1.0f, 1e-5f);
}

TEST_F(CarFeedbackTest, AHitAtSpeedShakesTheMainCamera) {
    json wall = {{"name", "Wall"},
                 {"position", {0, 1, 40}},
                 {"components", json::array({{{"type", "BoxCollider"}, {"size", {20, 2, 1}}}})}};
    Start(json::array({{{"type", "CameraShake"}}}), json::array({wall}));
    auto* shake = t.Get<CameraShake>("/Camera");
    EXPECT_EQ(shake->Strength(), 0.0f) << "settling on the ground is no hit";
    car()->input.throttle = 1.0f;
    float strongest = 0.0f;
    // Gives the car up to 480 frames, eight seconds, to reach the wall, and stops at the first
    // frame with a shake, before the strength has had time to die away.
    for (int i = 0; i < 60 * 8 && strongest == 0.0f; ++i) {
        t.Frames(1);
        strongest = shake->Strength();
    }
    EXPECT_GT(strongest, 0.5f) << "the wall at speed";
}

}  // namespace
