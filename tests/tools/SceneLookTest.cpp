// What the generated scenes show: the sun that lights each 3D scene, each level's car drawn as its
// vehicle's model with wheels that the vehicle controller turns and steers, the rigged on-foot
// heroes, the store stands and the street corner behind the main menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "core/Animator.h"
#include "core/GameObject.h"
#include "core/LiveList.h"
#include "core/Render.h"
#include "core/Transform.h"
#include "platform/physics/VehicleController.h"
#include "platform/render/SceneLighting.h"
#include "progress/MainMenuController.h"
#include "saved/SaveKeys.h"
#include "tests/support/TestEngine.h"

namespace {

const std::string kRoot = GAME_SOURCE_DIR;

nlohmann::json Table() {
    std::ifstream in(kRoot + "/tools/levels.json");
    return nlohmann::json::parse(in);
}

float DegreesBetween(glm::vec3 a, glm::vec3 b) {
    return glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f)));
}

// The heading of a direction on the ground, in degrees.
float Heading(glm::vec3 forward) {
    return glm::degrees(std::atan2(forward.x, forward.z));
}

TEST(SceneLook, EveryThreeDSceneHasOneSunShiningFromWhereItsSkyDrawsIt) {
    for (const char* scene : {"GamePlay", "MainMenu", "OnFoot"}) {
        SCOPED_TRACE(scene);
        TestEngine t;
        t.prefs().SetInt(SaveKeys::LevelNumber, 1);
        ASSERT_EQ(t.engine().LoadSceneNow(scene), "");
        t.Frames(1);
        int suns = 0;
        for (Light* l : LiveList<Light>::Of(t.engine())) {
            if (l->type != LightType::Directional) continue;
            ++suns;
            EXPECT_GT(l->intensity, 0.5f);
            // The light travels along the object's forward axis, away from the sun.
            EXPECT_LT(DegreesBetween(-l->transform()->forward(), SceneLighting::DefaultSunDirection()), 1.0f);
            EXPECT_GT(-l->transform()->forward().y, 0.3f) << "high enough to light the streets";
        }
        EXPECT_EQ(suns, 1);
    }
}

TEST(SceneLook, EachLevelsCarIsItsVehiclesModelWithWheelsTheControllerTurnsAndSteers) {
    const nlohmann::json table = Table();
    for (int level : {1, 7, 18}) {
        SCOPED_TRACE("level " + std::to_string(level));
        TestEngine t;
        t.prefs().SetInt(SaveKeys::LevelNumber, level);
        t.Start("GamePlay");
        t.Frames(2);
        const std::string player = "/Levels/Level" + std::to_string(level) + "/Player";
        std::string name = table["vehicles"][static_cast<size_t>((level - 1) / 3)]["name"];
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        auto* body = t.Get<MeshRenderer>(player + "/Body");
        ASSERT_NE(body, nullptr);
        ASSERT_TRUE(body->model);
        EXPECT_NE(body->model->name.find("vehicle_" + name + ".glb"), std::string::npos) << body->model->name;
        EXPECT_EQ(body->node, "Body") << "the body alone: the wheels are drawn by the wheel objects";

        auto* car = t.Get<VehicleController>(player);
        ASSERT_NE(car, nullptr);
        ASSERT_EQ(car->WheelCount(), 4);
        for (const VehicleWheel& w : car->wheels) {
            ASSERT_TRUE(w.model);
            auto* drawn = w.model->GetComponent<MeshRenderer>();
            ASSERT_NE(drawn, nullptr);
            EXPECT_EQ(drawn->model, body->model);
            EXPECT_EQ(drawn->node.rfind("Wheel_", 0), 0u) << drawn->node;
        }
        ASSERT_TRUE(car->brakeLights);
        EXPECT_EQ(car->brakeLights->node, "TailLights");

        // Full lock to the right while rolling forward: the front wheels point off the car's
        // heading, the rear ones along it, and every wheel spins about its axle.
        car->useInput = false;
        const glm::quat before = car->wheels[2].model->transform()->rotation();
        car->input.throttle = 0.6f;
        car->input.steer = 1.0f;
        t.Frames(40);
        const Transform* chassis = t.Obj(player)->transform();
        const float heading = Heading(chassis->forward());
        for (int i = 0; i < 4; ++i) {
            const Transform* wheel = car->wheels[static_cast<size_t>(i)].model->transform();
            // The axle stays level whatever the wheel's spin; its heading is the wheel's.
            const glm::vec3 axle = wheel->rotation() * glm::vec3(1, 0, 0);
            const float turned = std::remainder(Heading({-axle.z, 0, axle.x}) - heading, 360.0f);
            if (car->wheels[static_cast<size_t>(i)].front) {
                EXPECT_GT(turned, 10.0f) << "front wheel " << i << " steers right";
            } else {
                EXPECT_NEAR(turned, 0.0f, 2.0f) << "rear wheel " << i;
            }
            // Placed after the last step; the chassis a frame sees lies between its last two steps.
            EXPECT_LT(glm::length(wheel->position() - car->WheelPosition(i)), 0.1f);
        }
        EXPECT_GT(DegreesBetween(before * glm::vec3(0, 1, 0),
                                 car->wheels[2].model->transform()->rotation() * glm::vec3(0, 1, 0)),
                  1.0f)
            << "the rear wheel rolled";
    }
}

// The clip the hero's animator shows now.
std::string HeroClip(TestEngine& t, const std::string& body) {
    const auto* animator = t.Get<Animator>(body);
    std::string_view clip;
    float seconds = 0.0f;
    return animator && animator->CurrentClip(clip, seconds) ? std::string(clip) : std::string("none");
}

// Both on-foot heroes, the on-foot level's and the on-foot scene's, are the rigged person.
TEST(SceneLook, TheOnFootHeroesIdleRunAndJumpAsTheyMove) {
    const nlohmann::json table = Table();
    int level = 0;
    for (size_t i = 0; i < table["levels"].size() && !level; ++i)
        if (table["levels"][i].value("onfoot", false)) level = static_cast<int>(i) + 1;
    ASSERT_GT(level, 0) << "no level is played on foot";
    struct Case {
        const char* scene;
        std::string body;
        const char* axis;  // a way with room to run
    };
    const Case cases[] = {{"GamePlay", "/Levels/Level" + std::to_string(level) + "/Player/Body", "Vertical"},
                          {"OnFoot", "/Hero/Body", "Horizontal"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        TestEngine t;
        t.prefs().SetInt(SaveKeys::LevelNumber, level);
        t.Start(c.scene);
        auto* drawn = t.Get<SkinnedMeshRenderer>(c.body);
        ASSERT_NE(drawn, nullptr);
        ASSERT_TRUE(drawn->model);
        EXPECT_NE(drawn->model->FindClip("Run"), -1);
        t.Seconds(1.0);
        EXPECT_EQ(HeroClip(t, c.body), "Idle");
        t.input().SetAxis(c.axis, 1.0f);
        t.Seconds(0.5);
        EXPECT_EQ(HeroClip(t, c.body), "Run");
        t.input().SetButton("Jump", true);
        t.Frames(6);
        EXPECT_EQ(HeroClip(t, c.body), "Jump");
        t.input().SetButton("Jump", false);
        t.input().SetAxis(c.axis, 0.0f);
        t.Seconds(1.5);
        EXPECT_EQ(HeroClip(t, c.body), "Idle");
    }
}

// The street corner behind the main menu is in front of the camera that draws the menu, and
// shows only with the menu's own panel: the stores and the level strip seen through the same
// camera never show it.
TEST(SceneLook, TheMenusStreetCornerShowsWithTheMenuOnly) {
    TestEngine t;
    t.prefs().SetInt(SaveKeys::Privacy, 1);
    t.Start("MainMenu");
    t.Frames(1);
    ASSERT_TRUE(MainMenuController::instance);
    GameObject* corner = t.Obj("/MainMenu/Backdrop");
    ASSERT_NE(corner, nullptr);
    const Transform* eye = t.Obj("/MainMenu/Camera")->transform();
    int ahead = 0, drawn = 0;
    for (Transform* part : corner->transform()->children()) {
        if (!part->gameObject()->GetComponent<MeshRenderer>()) continue;
        ++drawn;
        if (DegreesBetween(part->position() - eye->position(), eye->forward()) < 50.0f) ++ahead;
    }
    EXPECT_GT(drawn, 10);
    EXPECT_GT(ahead, drawn / 2) << "most of the corner is in the menu camera's view";

    MainMenuController& menu = *MainMenuController::instance;
    const std::pair<void (MainMenuController::*)(), bool> steps[] = {
        {&MainMenuController::MainToGarage, false},
        {&MainMenuController::StoreToMain, true},
        {&MainMenuController::MainToLS, false},
        {&MainMenuController::LSToMain, true},
        {&MainMenuController::mainToLevesNext, false}};
    EXPECT_TRUE(corner->activeInHierarchy());
    for (const auto& [step, shown] : steps) {
        (menu.*step)();
        EXPECT_EQ(corner->activeInHierarchy(), shown);
    }
}

TEST(SceneLook, EveryStoreItemTurnsOnItsStandInFrontOfTheMenuCamera) {
    TestEngine t;
    ASSERT_EQ(t.engine().LoadSceneNow("MainMenu"), "");
    t.Frames(2);
    const Transform* eye = t.Obj("/MainMenu/Camera")->transform();
    for (const char* stand : {"Garage", "Hangar", "Wardrobe"}) {
        SCOPED_TRACE(stand);
        GameObject* root = t.Obj(std::string("/") + stand);
        ASSERT_NE(root, nullptr);
        root->SetActive(true);
        Transform* item = root->transform()->children().back();
        ASSERT_TRUE(item->gameObject()->GetComponent<MeshRenderer>() ||
                    item->gameObject()->GetComponent<SkinnedMeshRenderer>());
        // The first item stands ahead of the camera that draws the menu.
        const Transform* first = root->transform()->children()[1];
        EXPECT_LT(DegreesBetween(first->position() - eye->position(), eye->forward()), 15.0f);
        const float before = Heading(item->forward());
        t.Seconds(1.0);
        EXPECT_GT(std::abs(std::remainder(Heading(item->forward()) - before, 360.0f)), 10.0f);
        root->SetActive(false);
    }
}

}  // namespace
