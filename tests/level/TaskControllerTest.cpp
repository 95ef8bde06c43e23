// The task sequence: task objects shown in turn a second after each advance,
// advances that overlap, advances past the last task, pauses, and which
// controller a level talks to.
#include <gtest/gtest.h>

#include "MissionFixture.h"
#include "level/TaskController.h"

namespace {

using namespace mission_fixture;

// The "Tasks" object must stay second and "Task1" its first child, because the AutoTaskUpdate test
// reaches them by index to add a component.
json ThreeTasks() {
    return json::array({{{"name", "Player"}},
                        {{"name", "Tasks"},
                         {"components", json::array({{{"type", "TaskController"}}})},
                         {"children", json::array({{{"name", "Task1"}},
                                                   {{"name", "Task2"}, {"active", false}},
                                                   {{"name", "Task3"}, {"active", false}}})}}});
}

class TaskTest : public MissionTest {
protected:
    // Reads the instance afresh on each call, so it follows the controller of the scene now
    // loaded. It is null when no controller is in play, so tests dereference it only after loading
    // a level that has one.
    TaskController* Tasks() { return TaskController::instance.Get(); }
    // Which of the three task objects are shown, as "1", "2", "3" or "".
    std::string ShownTasks() {
        // Names are added in a fixed order, so two tasks shown together give "12" and fail a
        // comparison with a single number.
        std::string shown;
        for (const char* n : {"1", "2", "3"})
            if (Shown(std::string("/Levels/Level1/Tasks/Task") + n)) shown += n;
        return shown;
    }
};

TEST_F(TaskTest, StartTakesTheChildrenInOrderAndCountsTheFirstTask) {
    Play(ThreeTasks());
    ASSERT_NE(Tasks(), nullptr);
    ASSERT_EQ(Tasks()->Tasks.size(), 3u);
    EXPECT_EQ(Tasks()->Tasks[0].Get(), t.Obj("/Levels/Level1/Tasks/Task1"));
    EXPECT_EQ(Tasks()->Tasks[2].Get(), t.Obj("/Levels/Level1/Tasks/Task3"));
    EXPECT_EQ(Tasks()->CurrentTaskNumber, 1);
    EXPECT_EQ(ShownTasks(), "1") << "the authored shown state is kept";
}

TEST_F(TaskTest, EachAdvanceFadesAtOnceAndShowsTheNextTaskASecondLater) {
    Play(ThreeTasks());
    struct Step {
        int number;
        const char* before;
        const char* after;
    };
    for (Step s : {Step{2, "1", "2"}, Step{3, "2", "3"}}) {
        Tasks()->TaskUpdate(1);
        EXPECT_EQ(Tasks()->CurrentTaskNumber, s.number);
        EXPECT_TRUE(Fading()) << "the fade starts with the advance";
        // 0.95 s and then 1.05 s in total bracket the one-second delay by several frames of 1/60
        // s, so frame rounding cannot decide the result.
        GameSeconds(0.95);
        EXPECT_EQ(ShownTasks(), s.before) << "still the old task just before the second is over";
        GameSeconds(0.1);
        EXPECT_EQ(ShownTasks(), s.after);
        GameSeconds(1.0);  // the fade is over before the next advance
    }
}

TEST_F(TaskTest, TwoAdvancesWithinASecondShowTheTaskTwoStepsOn) {
    Play(ThreeTasks());
    // The first switch falls due at 1.0 s and the second at 1.5 s. By 1.05 s the number is already
    // 3 and the switch uses the number of that moment, so task 2 is never shown.
    Tasks()->TaskUpdate(1);
    GameSeconds(0.5);
    Tasks()->TaskUpdate(1);
    EXPECT_EQ(Tasks()->CurrentTaskNumber, 3);
    GameSeconds(0.55);
    EXPECT_EQ(ShownTasks(), "3") << "the first switch already shows what the number names";
    // At 1.55 s the second switch has run too, and it must leave task 3 visible although it was
    // already showing.
    GameSeconds(0.5);
    EXPECT_EQ(ShownTasks(), "3");
}

TEST_F(TaskTest, AnAdvancePastTheLastTaskHidesThemAllAndShowsNone) {
    Play(ThreeTasks());
    // Three advances from 1 give 4, one more than there are tasks. The number is not clamped, and
    // the pending switches all see 4 when their second is over.
    for (int i = 0; i < 3; ++i) Tasks()->TaskUpdate(1);
    GameSeconds(1.05);
    EXPECT_EQ(Tasks()->CurrentTaskNumber, 4);
    EXPECT_EQ(ShownTasks(), "");
    EXPECT_TRUE(log.Contains("task 4 is past the last of 3 task objects"));
}

TEST_F(TaskTest, APauseHoldsTheSwitch) {
    Play(ThreeTasks());
    Tasks()->TaskUpdate(1);
    GameSeconds(0.5);
    t.engine().Clock().SetTimeScale(0.0f);
    // The five real seconds add no game time, so the wait resumes at 0.5 s: 0.45 more makes 0.95,
    // still before the switch, and 0.1 more makes 1.05.
    t.Seconds(5.0);
    EXPECT_EQ(ShownTasks(), "1");
    t.engine().Clock().SetTimeScale(1.0f);
    GameSeconds(0.45);
    EXPECT_EQ(ShownTasks(), "1");
    GameSeconds(0.1);
    EXPECT_EQ(ShownTasks(), "2");
}

TEST_F(TaskTest, TheLevelControllerAdvancesOnlyWhileTheLevelHasNotFailed) {
    gameManager* gm = Play(ThreeTasks());
    // The number rises inside the call, so no frames are needed between these steps. After the
    // failure both ways of advancing are tried, and the number must stay at 2.
    gm->OnPark();
    EXPECT_EQ(Tasks()->CurrentTaskNumber, 2);
    gm->OnLevelFail();
    gm->OnPark();
    gm->TaskUpdate();
    EXPECT_EQ(Tasks()->CurrentTaskNumber, 2);
}

TEST_F(TaskTest, AControllerInAHiddenLevelStaysOutOfPlay) {
    // Level 2 holds the task controller; level 1 is played.
    LevelSpec first, second;
    // The first level keeps its default content, so the only controller in the scene sits under a
    // root that stays hidden.
    second.children = ThreeTasks();
    t.prefs().SetInt("Level_Number", 1);
    t.Load(GamePlayScene({first, second}).dump(), "GamePlay");
    t.Frames(2);
    EXPECT_FALSE(TaskController::instance);
    gameManager::instance->OnPark();  // no controller: nothing to advance, nothing breaks
    // A controller that has started counts from 1, so 0 shows that this one never started. It is
    // fetched by path because the shared instance is empty.
    EXPECT_EQ(t.Get<TaskController>("/Levels/Level2/Tasks")->CurrentTaskNumber, 0);
}

TEST_F(TaskTest, AutoTaskUpdateAdvancesOnceItsDelayAfterItsObjectIsShown) {
    json content = ThreeTasks();
    // Index 1 is "Tasks" and its child 0 is "Task1", which is shown from the start, so the 2 s
    // delay begins with the level.
    content[1]["children"][0]["components"] = json::array({{{"type", "AutoTaskUpdate"}, {"Delay", 2.0}}});
    Play(content);
    GameSeconds(1.9);
    EXPECT_EQ(Tasks()->CurrentTaskNumber, 1);
    GameSeconds(0.2);
    EXPECT_EQ(Tasks()->CurrentTaskNumber, 2);
    // A repeating timer would be due again at 4 s; this wait runs to about 5.1 s, long enough to
    // catch a second advance.
    GameSeconds(3.0);
    EXPECT_EQ(Tasks()->CurrentTaskNumber, 2) << "once only";
    EXPECT_EQ(ShownTasks(), "2");
}

TEST_F(TaskTest, AutoTaskUpdateWithoutATaskControllerLogsAndSkips) {
    Play(json::array({{{"name", "Player"}}, With("Auto", {{"type", "AutoTaskUpdate"}, {"Delay", 0.5}})}));
    // Twice the 0.5 s delay, so the advance has fallen due and its message is in the log.
    GameSeconds(1.0);
    EXPECT_TRUE(log.Contains("AutoTaskUpdate: the level has no task controller; the advance is skipped"));
}

}  // namespace
