// The fixture track end to end, with real physics: the car driven through
// its driver input into both parking spots of the three-task level, on to
// the completion dialog with the reward paid; and the chase level's catch.
#include <gtest/gtest.h>

#include "core/Engine.h"
#include "core/Log.h"
#include "level/CaughtBastard.h"
#include "level/TaskController.h"
#include "level/gameManager.h"
#include "platform/physics/VehicleController.h"
#include "progress/SaveKeys.h"
#include "support/TestEngine.h"

namespace {

class TestTrackTest : public ::testing::Test {
protected:
    TestEngine t;
    LogCapture log;

    void Play(int levelNumber) {
        t.prefs().SetInt(SaveKeys::LevelNumber, levelNumber);
        t.prefs().SetInt(SaveKeys::Cash, 500);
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
    t.Seconds(1.0);
    // Just ahead of the standing car, inside its reach.
    t.Obj("/Levels/Level2/ChaseTarget")->transform()->SetPosition({0.0f, 1.0f, CarZ(2) + 7.0f});
    t.Seconds(9.5);
    auto* catcher = t.Get<CaughtBastard>("/Levels/Level2/Player");
    EXPECT_NEAR(catcher->RangeTimer, 0.95f, 0.02f);
    EXPECT_FALSE(log.Contains("Caught"));
    t.Seconds(1.0);
    EXPECT_TRUE(log.Contains("Caught"));
    EXPECT_FALSE(Shown("/Canvas/CatchMeter"));
    t.Seconds(1.1);
    EXPECT_EQ(TaskController::instance->CurrentTaskNumber, 2);
    t.Seconds(4.0);  // the switch's second, the finish's second, and the dialog 2 s after the report
    EXPECT_TRUE(Shown("/Canvas/Complete"));
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::LevelNumber), 3);
}

}  // namespace
