// The catch meter with real trigger volumes: filling while the target stays
// in reach, draining out of it, one fill step per staying collider, standing
// still in a pause, and the catch with its task advance.
#include <gtest/gtest.h>

#include "MissionFixture.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "level/CaughtBastard.h"
#include "level/TaskController.h"

namespace {

using namespace mission_fixture;

constexpr float kOut = 40.0f;  // z of the target and the decoy while out of reach

// A standing car with a catch volume above its roof (clear of the car and
// the floor), a target and a decoy collider that the tests move in and out.
json Chase(float rangeTimer, bool withTasks) {
    // The volume is a child of the car, centred on it in z and 16 long, so a box at z 0 is in
    // reach while one at kOut is far outside.
    json range = {
        {"name", "CatchRange"},
        {"position", {0, 1.5, 0}},
        {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {10, 2, 16}}}})}};
    // Both boxes are the same solid collider at the same starting place; only name and tag differ,
    // so a different effect on the meter comes from the tag.
    auto box = [](const char* name, const char* tag) {
        return json{{"name", name},
                    {"tag", tag},
                    {"position", {0, 2.5, kOut}},
                    {"components", json::array({{{"type", "BoxCollider"}, {"size", {1, 1, 1}}}})}};
    };
    json content =
        json::array({Ground(),
                     CarObject(json::array({{{"type", "CaughtBastard"}, {"RangeTimer", rangeTimer}}}),
                               json::array({range})),
                     box("ChaseTarget", "Target"), box("Decoy", "Untagged")});
    // The first task starts active and the second inactive. Leaving the whole object out gives the
    // level without a controller that the last test needs.
    if (withTasks)
        content.push_back(
            {{"name", "Tasks"},
             {"components", json::array({{{"type", "TaskController"}}})},
             {"children", json::array({{{"name", "Chase"}}, {{"name", "After"}, {"active", false}}})}});
    return content;
}

class CatchTest : public MissionTest {
protected:
    void Place(const char* name, float z) {
        // Height and x stay as in the scene, so only z decides whether a box is in reach.
        t.Obj(std::string("/Levels/Level1/") + name)->transform()->SetPosition({0, 2.5f, z});
    }
    CaughtBastard* Catcher() { return t.Get<CaughtBastard>("/Levels/Level1/Player"); }
    float Meter() { return t.Get<Image>("/Canvas/CatchMeter/Fill")->fillAmount(); }
};

TEST_F(CatchTest, FillsInReachDrainsOutOfReachAndFillsOnFromWhereItDrainedTo) {
    Play(Chase(0.0f, true));
    t.Frames(10);
    EXPECT_EQ(Catcher()->RangeTimer, 0.0f) << "nothing in reach yet";
    Place("ChaseTarget", 0.0f);
    // The meter moves by 0.1 per second of play: 2 s in reach give 0.2, 1 s out brings it back to
    // 0.1, and 1 s in reach makes it 0.2 again.
    GameSeconds(2.0);
    EXPECT_NEAR(Catcher()->RangeTimer, 0.2f, 0.005f);
    EXPECT_FLOAT_EQ(Meter(), Catcher()->RangeTimer);
    Place("ChaseTarget", kOut);
    GameSeconds(1.0);
    EXPECT_NEAR(Catcher()->RangeTimer, 0.1f, 0.005f) << "drains at the same rate";
    Place("ChaseTarget", 0.0f);
    GameSeconds(1.0);
    EXPECT_NEAR(Catcher()->RangeTimer, 0.2f, 0.005f) << "fills on from the drained value";
    Place("ChaseTarget", kOut);
    // Draining 0.2 takes about 2 s, so the remaining time shows that the bar stays at zero. The
    // timer itself may end slightly below zero, hence the looser check on it.
    GameSeconds(4.0);
    EXPECT_EQ(Meter(), 0.0f) << "drained empty and held there";
    EXPECT_LE(Catcher()->RangeTimer, 0.0f);
}

TEST_F(CatchTest, EveryStayingColliderFillsOneStep) {
    struct Case {
        bool decoy;
        float afterOneSecond;
    };
    // With the target in reach a second collider adds its own step: 0.1 for the target and 0.1 for
    // the decoy make 0.2 after one second.
    for (Case c : {Case{false, 0.1f}, Case{true, 0.2f}}) {
        TestEngine fresh;
        PlayLevel(fresh, Chase(0.0f, true));
        fresh.Frames(10);
        fresh.Obj("/Levels/Level1/ChaseTarget")->transform()->SetPosition({0, 2.5f, 2.0f});
        // Set off to the side and behind, so the decoy is inside the volume without touching the
        // target at z 2.
        if (c.decoy) fresh.Obj("/Levels/Level1/Decoy")->transform()->SetPosition({2.0f, 2.5f, -2.0f});
        fresh.Seconds(1.0);
        EXPECT_NEAR(fresh.Get<CaughtBastard>("/Levels/Level1/Player")->RangeTimer, c.afterOneSecond, 0.01f)
            << "with the decoy: " << c.decoy;
    }
}

TEST_F(CatchTest, TheDecoyAloneFillsNothing) {
    Play(Chase(0.0f, true));
    Place("Decoy", 0.0f);
    GameSeconds(1.0);
    // Compared exactly, since without the target in reach not even one step may be added.
    EXPECT_EQ(Catcher()->RangeTimer, 0.0f);
}

TEST_F(CatchTest, APauseNeitherFillsNorDrains) {
    Play(Chase(0.0f, true));
    Place("ChaseTarget", 0.0f);
    GameSeconds(1.0);
    // About 0.1 by now, away from both ends of the meter, so a rise and a fall would both be
    // visible during the pause.
    const float filled = Catcher()->RangeTimer;
    t.engine().Clock().SetTimeScale(0.0f);
    t.Seconds(3.0);
    EXPECT_EQ(Catcher()->RangeTimer, filled);
    // The target leaves while time stands still, so the same pause is tried once for filling and
    // once for draining.
    Place("ChaseTarget", kOut);
    t.Seconds(3.0);
    EXPECT_EQ(Catcher()->RangeTimer, filled);
}

TEST_F(CatchTest, AFullMeterCatchesOnceHidesItsPanelAndAdvancesTheTaskASecondLater) {
    // Starting 0.005 short of full at 0.1 per second, the catch comes after about 0.05 s, well
    // within the 60 frames allowed.
    Play(Chase(0.995f, true));
    Place("ChaseTarget", 0.0f);
    for (int i = 0; i < 60 && !log.Contains("Caught"); ++i) t.Frames(1);
    ASSERT_TRUE(log.Contains("Caught"));
    EXPECT_GE(Catcher()->RangeTimer, 1.0f);
    EXPECT_TRUE(Shown("/Canvas/Parked")) << "the banner";
    EXPECT_FALSE(Shown("/Canvas/CatchMeter")) << "the meter's panel goes";
    // The two waits bracket the delay: at 0.95 s the task must not have advanced, at 1.05 s it
    // must have.
    GameSeconds(0.95);
    EXPECT_EQ(TaskController::instance->CurrentTaskNumber, 1);
    GameSeconds(0.1);
    EXPECT_EQ(TaskController::instance->CurrentTaskNumber, 2);
    const float caughtAt = Catcher()->RangeTimer;
    // The target is still in reach here, so a meter that went on filling, or a second catch, would
    // show in these three seconds.
    GameSeconds(3.0);
    EXPECT_EQ(TaskController::instance->CurrentTaskNumber, 2) << "caught once";
    EXPECT_EQ(Catcher()->RangeTimer, caughtAt) << "the meter stops filling";
    int caught = 0;
    // Adds 1 for each line that is exactly "Caught"; longer messages containing the word do not
    // count.
    for (const auto& line : log.Lines()) caught += line.text == "Caught";
    EXPECT_EQ(caught, 1);
}

TEST_F(CatchTest, ACatchInALevelWithoutATaskControllerLogsAndSkipsTheAdvance) {
    Play(Chase(0.995f, false));
    Place("ChaseTarget", 0.0f);
    // Long enough for the catch at about 0.05 s and for the one-second delay after it, so the
    // moment of the task advance has passed.
    GameSeconds(1.5);
    EXPECT_TRUE(log.Contains("Caught"));
    EXPECT_TRUE(log.Contains("CaughtBastard: the level has no task controller"));
}

}  // namespace
