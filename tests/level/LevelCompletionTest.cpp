// The completion components: completion reported their delay after their
// object is shown (or the component enabled), and nothing from a hidden one.
#include <gtest/gtest.h>

#include "MissionFixture.h"
#include "saved/SaveKeys.h"

namespace {

using namespace mission_fixture;

class CompletionTest : public MissionTest {};

TEST_F(CompletionTest, AutoLevelCompleteMutesAtOnceAndCompletesAfterItsDelay) {
    gameManager* gm = Play(
        json::array({{{"name", "Player"}}, With("Finish", {{"type", "AutoLevelComplete"}, {"Delay", 2.0}})}));
    EXPECT_EQ(MasterVolume(), 0.0f);
    EXPECT_FALSE(Shown("/Canvas/PointerCam"));
    EXPECT_FALSE(Shown("/Canvas/Map"));
    GameSeconds(1.9);
    EXPECT_FALSE(gm->IsLevelComplete);
    GameSeconds(0.2);
    EXPECT_TRUE(gm->IsLevelComplete);
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::Cash), 100) << "the top tier of the level's reward";
}

TEST_F(CompletionTest, CompletesOnlyWhileItsObjectStaysShown) {
    // The finish object is shown, hidden after 1 s and shown again at 1.5 s.
    // AutoLevelComplete counts from the first showing only; CallForComplete
    // starts again on every enabling.
    struct Case {
        const char* type;
        bool completesAt2;
        bool completesAt3_6;
    };
    for (Case c : {Case{"AutoLevelComplete", false, false}, Case{"CallForComplete", false, true}}) {
        TestEngine fresh;
        PlayLevel(fresh,
                  json::array({{{"name", "Player"}}, With("Finish", {{"type", c.type}, {"Delay", 2.0}})}));
        gameManager* gm = gameManager::instance.Get();
        fresh.Seconds(1.0);
        fresh.Obj("/Levels/Level1/Finish")->SetActive(false);
        fresh.Seconds(0.5);
        fresh.Obj("/Levels/Level1/Finish")->SetActive(true);
        fresh.Seconds(0.6);  // 2.1 s after the first showing
        EXPECT_EQ(gm->IsLevelComplete, c.completesAt2) << c.type;
        fresh.Seconds(1.5);  // 2.1 s after the second
        EXPECT_EQ(gm->IsLevelComplete, c.completesAt3_6) << c.type;
    }
}

TEST_F(CompletionTest, AHiddenCompletionComponentReportsNothing) {
    for (const char* type : {"AutoLevelComplete", "CallForComplete"}) {
        TestEngine fresh;
        PlayLevel(fresh, json::array({{{"name", "Player"}},
                                      With("Finish", {{"type", type}, {"Delay", 0.5}}, false)}));
        fresh.Seconds(3.0);
        EXPECT_FALSE(gameManager::instance->IsLevelComplete) << type;
        EXPECT_EQ(fresh.engine().GetService<IAudioSystem>()->MasterVolume(), 1.0f) << type;
    }
}

TEST_F(CompletionTest, CallForCompleteWaitsInScaledTime) {
    gameManager* gm = Play(
        json::array({{{"name", "Player"}}, With("Finish", {{"type", "CallForComplete"}, {"Delay", 1.0}})}));
    t.engine().Clock().SetTimeScale(0.0f);
    t.Seconds(5.0);
    EXPECT_FALSE(gm->IsLevelComplete);
    t.engine().Clock().SetTimeScale(1.0f);
    GameSeconds(1.05);
    EXPECT_TRUE(gm->IsLevelComplete);
}

}  // namespace
