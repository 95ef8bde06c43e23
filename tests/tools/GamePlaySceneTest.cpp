// The generated gameplay scene: up to date with its level table, and laid out the way the
// level controller, the stores and the autopilot rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "actors/CameraFollowScript.h"
#include "app/ScenarioRunner.h"
#include "core/CharacterController.h"
#include "core/Collider.h"
#include "core/GameObject.h"
#include "core/Render.h"
#include "core/Transform.h"
#include "core/TypeRegistry.h"
#include "core/UI.h"
#include "level/gameManager.h"
#include "platform/physics/VehicleController.h"
#include "saved/SaveKeys.h"
#include "tests/support/TestEngine.h"

namespace {

// Hears what a sensor of the player's car enters.
class SensorProbe : public Behaviour {
public:
    std::vector<std::string> entered;
    void OnTriggerEnter(Collider& other) override { entered.push_back(other.gameObject()->tag()); }
};
GAME_REGISTER_COMPONENT(SensorProbe) {}

const std::string kRoot = GAME_SOURCE_DIR;

nlohmann::json Table() {
    std::ifstream in(kRoot + "/tools/levels.json");
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str());
}

TEST(GamePlayScene, TheCommittedSceneIsWhatTheLevelTableGenerates) {
    const std::string command = "python3 " + kRoot + "/tools/generate_scenes.py --check";
    EXPECT_EQ(std::system(command.c_str()), 0)
        << "assets/scenes/GamePlay.json is out of date: run python3 tools/generate_scenes.py";
}

class GamePlayLevels : public ::testing::Test {
protected:
    // Level `n` (1-based) of the real scene, started the way level selection starts it.
    void Start(int n) {
        t.prefs().SetInt(SaveKeys::LevelNumber, n);
        t.Start("GamePlay");
        t.Frames(2);
    }
    TestEngine t;
};

TEST_F(GamePlayLevels, EveryLevelHasItsOwnCarOfTheVehicleItsTierNeeds) {
    const nlohmann::json table = Table();
    Start(1);
    gameManager* gm = gameManager::instance.Get();
    ASSERT_NE(gm, nullptr);
    ASSERT_EQ(gm->AllLevelsData.size(), 18u);
    ASSERT_EQ(gm->Player.size(), 18u);
    ASSERT_EQ(gm->CoinsData.size(), 18u);
    std::map<int, float> tierTopSpeed;  // vehicle k drives levels 3k+1..3k+3
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE("level " + std::to_string(i + 1));
        // Cash tiers pay more for more time left; a level's countdown follows the table.
        const auto& coins = gm->CoinsData[static_cast<size_t>(i)];
        EXPECT_GT(coins.Coins01, coins.Coins02);
        EXPECT_GT(coins.Coins02, coins.Coins03);
        EXPECT_EQ(gm->AllLevelsData[static_cast<size_t>(i)].IfLevelConsistTime,
                  !table["levels"][static_cast<size_t>(i)]["time"].is_null());
        GameObject* player = gm->Player[static_cast<size_t>(i)].Get();
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->tag(), "Player");
        EXPECT_EQ(player->transform()->parent(), t.Obj("/Levels/Level" + std::to_string(i + 1))->transform());
        auto* car = player->GetComponent<VehicleController>();
        if (table["levels"][static_cast<size_t>(i)].value("onfoot", false) && !car) {
            // Played on foot: the character's capsule is what enters the spot.
            EXPECT_NE(player->GetComponent<CharacterController>(), nullptr);
            continue;
        }
        ASSERT_NE(car, nullptr);
        auto [it, first] = tierTopSpeed.emplace(i / 3, car->maxSpeed);
        if (!first) {
            EXPECT_EQ(car->maxSpeed, it->second) << "the levels of a tier share their car";
        }
    }
    // A better-rated vehicle is faster.
    ASSERT_EQ(tierTopSpeed.size(), 6u);
    for (int k = 1; k < 6; ++k) EXPECT_GT(tierTopSpeed[k], tierTopSpeed[k - 1]) << "vehicle " << k;
}

// The ratings the store shows are the ones the cars are tuned from.
TEST(GamePlayScene, TheTablesVehicleRatingsAreTheStores) {
    const nlohmann::json table = Table();
    std::ifstream in(kRoot + "/assets/scenes/MainMenu.json");
    const nlohmann::json menu = nlohmann::json::parse(in);
    const nlohmann::json* specs = nullptr;
    std::function<void(const nlohmann::json&)> find = [&](const nlohmann::json& o) {
        if (o.contains("components"))
            for (const auto& c : o["components"])
                if (c["type"] == "StoreManager") specs = &c["ModelSpecs"];
        if (o.contains("children"))
            for (const auto& child : o["children"]) find(child);
    };
    for (const auto& o : menu["objects"]) find(o);
    ASSERT_NE(specs, nullptr) << "the main menu has no vehicle store";
    ASSERT_EQ(specs->size(), table["vehicles"].size());
    for (size_t k = 0; k < specs->size(); ++k) {
        SCOPED_TRACE("vehicle " + std::to_string(k));
        const auto& v = table["vehicles"][k];
        const auto& s = (*specs)[k];
        EXPECT_EQ(v["price"].get<int>(), s["Price"].get<int>());
        EXPECT_EQ(v["engineRPM"].get<double>(), s["EngineRPM"].get<double>());
        EXPECT_EQ(v["speed"].get<double>(), s["Speed"].get<double>());
        EXPECT_EQ(v["stability"].get<double>(), s["Stability"].get<double>());
        EXPECT_EQ(v["brakes"].get<double>(), s["Brakes"].get<double>());
    }
}

// The middle tier of every level pays for the next vehicle by the time the gate asks for it.
TEST_F(GamePlayLevels, MiddleTierRewardsBuyEveryVehicleTheGateAsksFor) {
    const nlohmann::json table = Table();
    Start(1);
    gameManager* gm = gameManager::instance.Get();
    ASSERT_NE(gm, nullptr);
    long long cash = 0;
    for (int i = 0; i < 18; ++i) {
        cash += gm->CoinsData[static_cast<size_t>(i)].Coins02;
        if ((i + 1) % 3 == 0 && i + 1 < 18) {
            const int price = table["vehicles"][static_cast<size_t>((i + 1) / 3)]["price"].get<int>();
            EXPECT_GE(cash, price) << "after level " << i + 1;
            cash -= price;
        }
    }
}

TEST_F(GamePlayLevels, OnlyTheChosenLevelIsShownAndItsFirstTaskHoldsAnObjective) {
    for (int n : {1, 7, 18}) {
        SCOPED_TRACE("level " + std::to_string(n));
        Start(n);
        for (int other = 1; other <= 18; ++other)
            EXPECT_EQ(t.Obj("/Levels/Level" + std::to_string(other))->activeInHierarchy(), other == n);
        GameObject* task = t.Obj("/Levels/Level" + std::to_string(n) + "/Tasks/Task1");
        ASSERT_NE(task, nullptr);
        bool objective = false;
        for (Collider* c : task->GetComponentsInChildren<Collider>())
            objective = objective || c->gameObject()->tag() == "Park" || c->gameObject()->tag() == "Target";
        EXPECT_TRUE(objective);
    }
}

// Every level has its own chase camera; the shown level's is the main one and trails its player.
TEST_F(GamePlayLevels, TheChosenLevelsCameraIsTheMainOneAndFollowsItsPlayer) {
    for (int n : {2, 16}) {
        SCOPED_TRACE("level " + std::to_string(n));
        Start(n);
        const std::string root = "/Levels/Level" + std::to_string(n);
        Camera* main = Camera::MainOf(t.engine());
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->gameObject(), t.Obj(root + "/Camera"));
        auto* follow = t.Get<CameraFollowScript>(root + "/Camera");
        ASSERT_NE(follow, nullptr);
        EXPECT_EQ(follow->target.Get(), t.Obj(root + "/Player")->transform());
    }
}

TEST_F(GamePlayLevels, TheFinalDialogOffersNoRetry) {
    // A retry there would replay level 17 and take back no progress.
    Start(18);
    GameObject* dialog = t.Obj("/Canvas/FinalComplete");
    ASSERT_NE(dialog, nullptr);
    for (Button* b : dialog->GetComponentsInChildren<Button>(true))
        for (const auto& call : b->onClick.bindings) EXPECT_NE(call.operation, "Retry");
}

// The level-selection screen on its own: a level's button and play lead into that level, and
// the back button returns to the menu.
TEST(LevelSelectionScene, ALevelButtonAndPlayStartThatLevelAndBackLeadsToTheMenu) {
    Scenario run(ScenarioOptions{});
    ASSERT_EQ(run.engine().LoadSceneNow("LevelSelection"), "");
    run.Frames(2);
    EXPECT_EQ(run.Press("levelManager1.levelSetting", 1), "");
    EXPECT_EQ(run.Press("levelManager1.Next"), "");
    run.Run(3.0);
    EXPECT_EQ(run.engine().ActiveScene(), "GamePlay");
    ASSERT_NE(gameManager::instance.Get(), nullptr);
    EXPECT_EQ(gameManager::instance->LevelNumber, 0);

    Scenario back(ScenarioOptions{});
    ASSERT_EQ(back.engine().LoadSceneNow("LevelSelection"), "");
    back.Frames(2);
    EXPECT_EQ(back.Press("LoadingScreenLoader.LoadScene", "MainMenu"), "");
    back.Run(3.0);
    EXPECT_EQ(back.engine().ActiveScene(), "MainMenu");
}

// Parking is heard by the car's sensor, not its body: the body's watcher reports hits and
// forbidden zones, and each sensor reports one spot.
TEST_F(GamePlayLevels, TheCarsParkSensorHearsTheSpotItRollsInto) {
    Start(1);
    GameObject* sensor = t.Obj("/Levels/Level1/Player/ParkSensor1");
    GameObject* spot = t.Obj("/Levels/Level1/Tasks/Task1/Spot");
    ASSERT_NE(sensor, nullptr);
    ASSERT_NE(spot, nullptr);
    auto* probe = sensor->AddComponent<SensorProbe>();
    auto* car = t.Get<VehicleController>("/Levels/Level1/Player");
    ASSERT_NE(car, nullptr);
    // Put the car just outside the spot, square to it, and let it roll in.
    Transform* body = car->transform();
    const glm::vec3 in = spot->transform()->forward();
    body->SetPosition(spot->transform()->position() - in * 6.0f + glm::vec3(0, 0.2f, 0));
    body->SetRotation(spot->transform()->rotation());
    t.Seconds(0.5);
    car->useInput = false;
    car->input.throttle = 0.4f;
    for (int i = 0; i < 240 && std::count(probe->entered.begin(), probe->entered.end(), "Park") == 0; ++i)
        t.Frames(1);
    EXPECT_EQ(std::count(probe->entered.begin(), probe->entered.end(), "Park"), 1)
        << "car at " << body->position().x << "," << body->position().z << " heard " << probe->entered.size();
}

}  // namespace
