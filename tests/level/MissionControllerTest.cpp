// Cut-scenes and the mission objects they switch: the 3 + 1 second switch in
// scaled time, the driving controls taken away, and switches outside the list.
#include <gtest/gtest.h>

#include "MissionFixture.h"
#include "level/MissionController.h"

namespace {

using namespace mission_fixture;

// Content for level 1 with only "Intro" shown at first. Without the cut-scene nothing in it starts
// a switch, which lets a test set MissionNum and call OnMissionStart itself.
json Missions(bool withCutScene) {
    json content = json::array({{{"name", "Player"}},
                                {{"name", "Missions"},
                                 {"components", json::array({{{"type", "MissionController"}}})},
                                 {"children", json::array({{{"name", "Intro"}},
                                                           {{"name", "Escape"}, {"active", false}},
                                                           {{"name", "Finale"}, {"active", false}}})}}});
    if (withCutScene) content.push_back(With("CutScene", {{"type", "CutSceneDuringLevel"}}));
    return content;
}

// Which mission objects are shown, joined by commas.
std::string MissionsShownIn(TestEngine& e) {
    // The joined form also exposes a half-done switch: if the old mission stayed visible the
    // result would be "Intro,Escape", not "Escape". The names must match those in Missions(),
    // since the object found is used without a null check.
    std::string shown;
    for (const char* n : {"Intro", "Escape", "Finale"})
        if (e.Obj(std::string("/Levels/Level1/Missions/") + n)->activeSelf())
            shown += (shown.empty() ? "" : ",") + std::string(n);
    return shown;
}

class CutSceneTest : public MissionTest {
protected:
    std::string ShownMissions() { return MissionsShownIn(t); }
};

TEST_F(CutSceneTest, SwitchesToTheNextMissionAfterFourSecondsOfScaledTime) {
    Play(Missions(true));
    MissionController* missions = MissionController::instance.Get();
    ASSERT_NE(missions, nullptr);
    EXPECT_EQ(missions->Missions.size(), 3u);
    EXPECT_EQ(missions->MissionNum, 1) << "raised at once";
    EXPECT_FALSE(Shown("/Canvas/RccHud")) << "the driving controls go at once";
    // At half speed the 3 + 1 seconds take 8 real seconds.
    t.engine().Clock().SetTimeScale(0.5f);
    // Real seconds are halved here: 5.9 s gives 2.95 s of game time, just short of the fade at 3.
    // The later waits reach 3.05, 3.95 and 4.05 s, on either side of the fade and of the switch at
    // 4.
    t.Seconds(5.9);
    EXPECT_FALSE(Fading());
    t.Seconds(0.2);
    EXPECT_TRUE(Fading()) << "the fade after 3 s of game time";
    t.Seconds(1.8);
    EXPECT_EQ(ShownMissions(), "Intro");
    t.Seconds(0.2);
    EXPECT_EQ(ShownMissions(), "Escape");
    EXPECT_FALSE(Shown("/Canvas/RccHud")) << "the cut-scene does not bring the controls back";
}

TEST_F(CutSceneTest, APauseHoldsTheCutScene) {
    Play(Missions(true));
    GameSeconds(2.0);
    t.engine().Clock().SetTimeScale(0.0f);
    // Seconds is used here because GameSeconds waits for the scaled clock, which stands still at
    // scale 0. The 2.0 s before the pause and 2.1 s after it add up to 4.1, just past the switch.
    t.Seconds(10.0);
    EXPECT_EQ(ShownMissions(), "Intro");
    EXPECT_FALSE(Fading());
    t.engine().Clock().SetTimeScale(1.0f);
    GameSeconds(2.1);
    EXPECT_EQ(ShownMissions(), "Escape");
}

TEST_F(CutSceneTest, ASwitchWithNoMissionBeforeItOrPastTheLastChangesNothing) {
    // MissionNum is the index of the mission to show, and the one before it is hidden. With three
    // missions only 1 and 2 are usable: 0 and -1 have none before them, 3 and 7 lie past index 2.
    for (int missionNum : {0, 3, 7, -1}) {
        // The capture outlives each round's engine, so without clearing it the first round's
        // message would satisfy the check in all later rounds.
        log.Clear();
        TestEngine fresh;
        PlayLevel(fresh, Missions(false));
        MissionController* missions = MissionController::instance.Get();
        missions->MissionNum = missionNum;
        missions->OnMissionStart();
        EXPECT_EQ(MissionsShownIn(fresh), "Intro") << "MissionNum " << missionNum;
        EXPECT_TRUE(log.Contains("nothing is switched")) << "MissionNum " << missionNum;
    }
}

TEST_F(CutSceneTest, WithoutAMissionControllerTheCutSceneStillFades) {
    Play(json::array({{{"name", "Player"}}, With("CutScene", {{"type", "CutSceneDuringLevel"}})}));
    GameSeconds(3.05);
    EXPECT_TRUE(Fading());
    // This brings the total to 4.05 s, past the moment of the switch, so the cut-scene's last step
    // also runs with no controller to call.
    GameSeconds(1.0);
    EXPECT_FALSE(MissionController::instance);
}

}  // namespace
