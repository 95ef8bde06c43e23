// The fixture track end to end, with real physics: the car driven through
// its driver input into both parking spots of the three-task level, on to
// the completion dialog with the reward paid; and the chase level's catch.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/Render.h"
#include "core/Rigidbody.h"
#include "core/Transform.h"
#include "level/CaughtBastard.h"
#include "level/TaskController.h"
#include "level/gameManager.h"
#include "platform/physics/VehicleController.h"
#include "saved/SaveKeys.h"
#include "support/TestEngine.h"

namespace {

class TestTrackTest : public ::testing::Test {
protected:
    TestEngine t;
    LogCapture log;

    void Play(int levelNumber) {
        t.prefs().SetInt(SaveKeys::LevelNumber, levelNumber);
        t.prefs().SetInt(SaveKeys::Cash, 500);
        t.AddFixture("TestTrack");
        ASSERT_EQ(t.engine().LoadSceneNow("TestTrack"), "");
        t.Frames(1);
        ASSERT_TRUE(gameManager::instance);
    }
    bool Shown(const std::string& path) { return t.Obj(path)->activeSelf(); }
    float CarZ(int level) {
        return t.Obj("/Levels/Level" + std::to_string(level) + "/Player")->transform()->position().z;
    }
};

TEST_F(TestTrackTest, TheDrivenCarParksInBothSpotsAndTheLevelCompletesWithItsReward) {
    Play(1);
    const auto& coins = gameManager::instance->CoinsData[0];
    // What a player does with the pedals: accelerate, brake to a stop in the
    // spot, wait for the cut-scene to open the next one, and again.
    struct Leg {
        float pedal;
        double seconds;
    };
    const Leg toFirstSpot[] = {{0, 1.0}, {1, 2.75}, {-1, 1.75}, {0, 1.5}};
    const Leg toSecondSpot[] = {{0, 5.5}, {1, 3.0}, {-1, 1.9}, {0, 2.0}};
    auto drive = [&](const auto& legs) {
        for (const Leg& leg : legs) {
            t.input().SetAxis("Vertical", leg.pedal);
            t.Seconds(leg.seconds);
        }
    };

    drive(toFirstSpot);
    EXPECT_NEAR(CarZ(1), 30.0f, 3.0f) << "stopped in the first spot";
    EXPECT_EQ(TaskController::instance->CurrentTaskNumber, 2);
    EXPECT_TRUE(Shown("/Levels/Level1/Tasks/ParkSecond"));
    EXPECT_FALSE(Shown("/Levels/Level1/Tasks/ParkFirst"));

    drive(toSecondSpot);
    EXPECT_NEAR(CarZ(1), 68.0f, 4.0f) << "stopped in the second spot";
    EXPECT_TRUE(Shown("/Levels/Level1/Player/Sensors/SecondSpotSensor")) << "switched on by the cut-scene";
    EXPECT_EQ(TaskController::instance->CurrentTaskNumber, 3);
    EXPECT_TRUE(Shown("/Levels/Level1/Tasks/Finish"));
    EXPECT_FALSE(Shown("/Canvas/Complete"));

    t.Seconds(3.5);  // the finish's 1 s, then the dialog 2 s after the report
    EXPECT_TRUE(Shown("/Canvas/Complete"));
    EXPECT_FALSE(gameManager::instance->isGameOver);
    EXPECT_GE(gameManager::instance->gameTime, 0.5f * gameManager::instance->AllLevelsData[0].LevelsTime);
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::Cash), 500 + coins.Coins01);
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::LevelNumber), 2);
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::LevelUnlock(0, 1)), 1);
}

TEST_F(TestTrackTest, TheChaseTargetKeptInReachIsCaughtAndTheLevelCompletes) {
    Play(2);
    // The target drives its waypoint loop; the car chases it as a player would,
    // on the throttle while it pulls away and braking once close behind it.
    auto* catcher = t.Get<CaughtBastard>("/Levels/Level2/Player");
    Transform* target = t.Obj("/Levels/Level2/ChaseTarget")->transform();
    auto* car = t.Get<Rigidbody>("/Levels/Level2/Player");
    auto chase = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0 + 0.5); ++i) {
            // Hold station about 6.5 m behind (bumpers 2.5 m apart), matching the target's 3 m/s.
            const float gap = target->position().z - CarZ(2);
            const float closing = car->velocity().z - 3.0f;
            t.input().SetAxis("Vertical", std::clamp((gap - 6.5f) * 0.4f - closing * 0.8f, -1.0f, 1.0f));
            t.Frames(1);
        }
    };
    const float start = target->position().z;
    for (int i = 0; i < 20 * 60 && catcher->RangeTimer <= 0.0f; ++i) chase(1.0 / 60.0);
    ASSERT_GT(catcher->RangeTimer, 0.0f) << "caught up with the target: the meter fills";
    EXPECT_GT(target->position().z, start + 1.0f) << "the target is on the move";
    chase(9.5);
    EXPECT_NEAR(catcher->RangeTimer, 0.95f, 0.02f);
    EXPECT_FALSE(log.Contains("Caught"));
    chase(1.0);
    EXPECT_TRUE(log.Contains("Caught"));
    t.input().SetAxis("Vertical", 0.0f);
    // The level's chase camera trails the car from behind.
    Camera* view = Camera::MainOf(t.engine());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->gameObject()->name, "ChaseCamera");
    EXPECT_NEAR(view->transform()->position().z, CarZ(2) - 10.0f, 1.0f);
    EXPECT_FALSE(Shown("/Canvas/CatchMeter"));
    t.Seconds(1.1);
    EXPECT_EQ(TaskController::instance->CurrentTaskNumber, 2);
    t.Seconds(4.0);  // the switch's second, the finish's second, and the dialog 2 s after the report
    EXPECT_TRUE(Shown("/Canvas/Complete"));
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::LevelNumber), 3);
}

}  // namespace
