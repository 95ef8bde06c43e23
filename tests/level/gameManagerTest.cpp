// The level controller: start-up, countdown, pause, hits, rewards, progress
// and the exits, on a small gameplay scene built in code.
#include <gtest/gtest.h>

#include <limits>

#include "GamePlaySceneBuilder.h"
#include "ads/AdsManager.h"
#include "core/Animator.h"
#include "core/Audio.h"
#include "core/Engine.h"
#include "core/IAppServices.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/Transform.h"
#include "core/TypeRegistry.h"
#include "core/UI.h"
#include "level/gameManager.h"
#include "platform/physics/VehicleController.h"
#include "platform/ui/Minimap.h"
#include "platform/web/SystemReachability.h"
#include "progress/MainMenuController.h"
#include "saved/SaveKeys.h"
#include "support/TestEngine.h"

namespace {

// Runs the level controller inside small scenes: a test stores a saved level number, loads a scene
// built from LevelSpec values, runs a frame so that Start happens, then calls controller methods
// and steps time to see what they change. Results are read from object visibility, the preference
// store, the time scale and the master volume. Saved level numbers count from 1, while the
// controller's LevelNumber is an index from 0. Tests that need several starts create further
// engines beside the fixture's own; gameManager::instance then refers to the scene loaded last, so
// it must be read after the load.
class LevelTest : public ::testing::Test {
protected:
    TestEngine t;
    LogCapture log;

    // Zero means that no number is stored, which leaves the key absent instead of writing 0. The
    // store must be filled before the load, because the controller takes its level from there
    // while starting up.
    gameManager* Start(const std::vector<LevelSpec>& levels, int savedLevelNumber) {
        if (savedLevelNumber != 0) t.prefs().SetInt(SaveKeys::LevelNumber, savedLevelNumber);
        t.Load(GamePlayScene(levels).dump(), "GamePlay");
        t.Frames(1);  // Start runs before the first frame's update
        return gameManager::instance.Get();
    }
    // Puts the spec at the numbered level and leaves the others at their defaults. The number
    // counts from 1 and must lie within 1..levelCount, since it indexes the vector directly:
    // number 2 of 3 fills index 1.
    gameManager* StartLevel(LevelSpec spec, int levelNumber = 1, int levelCount = 3) {
        std::vector<LevelSpec> levels(static_cast<size_t>(levelCount));
        levels[static_cast<size_t>(levelNumber - 1)] = spec;
        return Start(levels, levelNumber);
    }
    // Reads the object's own active flag, not that of its parents. A missing object also gives
    // false, so a false result does not prove that the path exists.
    bool Shown(const std::string& path) { return t.Obj(path) && t.Obj(path)->activeSelf(); }
    int Int(std::string_view key) { return t.prefs().GetInt(key); }
    float Volume() { return t.engine().GetService<IAudioSystem>()->MasterVolume(); }
    float Scale() { return t.engine().Clock().timeScale(); }
    // The type needs its leading :: because this method has the same name and hides it. The path
    // must hold a Text component, as the result of Get is dereferenced unchecked.
    std::string Text(const std::string& path) { return t.Get<::Text>(path)->text; }
};

TEST_F(LevelTest, StartUpPlaysTheSavedLevelShowingOnlyItsRootAndHandsTheMinimapItsPlayer) {
    gameManager* gm = Start({{}, {}, {}}, 2);
    ASSERT_NE(gm, nullptr);
    // Saved number 2 becomes index 1, the level whose root is the only one shown below.
    EXPECT_EQ(gm->LevelNumber, 1);
    EXPECT_FALSE(Shown("/Levels/Level1"));
    EXPECT_TRUE(Shown("/Levels/Level2"));
    EXPECT_FALSE(Shown("/Levels/Level3"));
    EXPECT_EQ(gm->SelectedPlayer.Get(), t.Obj("/Levels/Level2/Player"));
    EXPECT_EQ(t.Get<Minimap>("/Canvas/Map")->target.Get(), t.Obj("/Levels/Level2/Player")->transform());
    EXPECT_TRUE(gm->IsGameStart);
    EXPECT_FLOAT_EQ(Scale(), 1.0f);
    for (const char* d : {"/Canvas/Pause", "/Canvas/Complete", "/Canvas/FinalComplete", "/Canvas/Failed"})
        EXPECT_FALSE(Shown(d)) << d;
    EXPECT_EQ(t.engine().GetService<IAppServices>()->TargetFrameRate(), 60);
}

// The saved number loses one and is then held to 0..2: 4 gives 3 and ends at 2, while -5 ends at
// 0. The smallest int matters because a plain subtraction there would overflow, and a wrapped
// result would land on the last level instead of the first.
TEST_F(LevelTest, ASavedLevelNumberOutsideTheListIsBroughtIntoRangeWithALogLine) {
    struct Case {
        int saved, index;
    };
    for (Case c : {Case{0, 0}, Case{-5, 0}, Case{4, 2}, Case{99, 2}, Case{std::numeric_limits<int>::min(), 0},
                   Case{std::numeric_limits<int>::max(), 2}}) {
        // Each case gets its own engine and log capture, so neither a stored number nor a log line
        // from an earlier case can satisfy this one.
        TestEngine fresh;
        LogCapture lines;
        // With 0 the key stays absent, and the range message is still expected.
        if (c.saved != 0) fresh.prefs().SetInt(SaveKeys::LevelNumber, c.saved);
        fresh.Load(GamePlayScene({{}, {}, {}}).dump(), "GamePlay");
        fresh.Frames(1);
        EXPECT_EQ(gameManager::instance->LevelNumber, c.index) << "saved " << c.saved;
        EXPECT_TRUE(lines.Contains("is outside 0..2")) << "saved " << c.saved;
        EXPECT_TRUE(fresh.Obj("/Levels/Level" + std::to_string(c.index + 1))->activeSelf());
    }
}

// A level number set from outside after the controller woke (a scenario's "set", a
// test) is checked again at Start, before it picks the level to show.
TEST_F(LevelTest, ALevelNumberSetBeforeTheFirstFrameIsBroughtIntoRangeAtStart) {
    struct Case {
        int set, index;
    };
    // These values are indexes, not saved numbers, so 3 is already the first one past the end of
    // three levels.
    for (Case c : {Case{-1, 0}, Case{3, 2}, Case{std::numeric_limits<int>::max(), 2},
                   Case{std::numeric_limits<int>::min(), 0}}) {
        TestEngine fresh;
        LogCapture lines;
        fresh.Load(GamePlayScene({{}, {}, {}}).dump(), "GamePlay");
        // The instance exists right after the load, before any frame has run. That gap is where a
        // level number can still be changed ahead of Start.
        ASSERT_TRUE(gameManager::instance);
        gameManager::instance->LevelNumber = c.set;
        fresh.Frames(1);
        EXPECT_EQ(gameManager::instance->LevelNumber, c.index) << "set " << c.set;
        // The message quotes the number as it was set, not the corrected index.
        EXPECT_TRUE(lines.Contains("level index " + std::to_string(c.set) + " is outside 0..2")) << c.set;
        EXPECT_TRUE(fresh.Obj("/Levels/Level" + std::to_string(c.index + 1))->activeSelf()) << c.set;
    }
}

// Saved numbers at the edges of an int: the progress step saturates instead of wrapping.
TEST_F(LevelTest, TheProgressStepSaturatesSavedNumbersAtTheEdgesOfAnInt) {
    constexpr int kMax = std::numeric_limits<int>::max();
    struct Case {
        int level, completed;
        int wantLevel, wantCompleted;
    };
    // The step works on the stored number, not on the corrected index: -2 plays index 0 but is
    // saved as -1. A stored maximum stays where it is, and one below the maximum still moves up by
    // one.
    for (Case c : {Case{kMax, 0, kMax, 0}, Case{kMax - 1, kMax, kMax, kMax}, Case{-2, kMax, -1, kMax}}) {
        TestEngine run;
        run.prefs().SetInt(SaveKeys::LevelNumber, c.level);
        run.prefs().SetInt(SaveKeys::LevelCompleted, c.completed);
        run.Load(GamePlayScene({{}, {}, {}}).dump(), "GamePlay");
        run.Frames(1);
        gameManager::instance->OnLevelComplete();
        // Progress is written 2 s after completion, so the wait has to go slightly past that.
        run.Seconds(2.1);
        EXPECT_EQ(run.prefs().GetInt(SaveKeys::LevelNumber), c.wantLevel) << c.level << " " << c.completed;
        EXPECT_EQ(run.prefs().GetInt(SaveKeys::LevelCompleted), c.wantCompleted)
            << c.level << " " << c.completed;
    }
}

TEST_F(LevelTest, TheEditorProfileKeepsTheAuthoredLevel) {
    EngineOptions o = TestEngine::MemoryOptions();
    o.profile = PlatformProfile::Editor;
    TestEngine editor(o);
    editor.prefs().SetInt(SaveKeys::LevelNumber, 1);
    // The last argument is the index authored into the scene. The stored number 1 would give index
    // 0, so finding 2 afterwards shows that the store did not override the scene.
    editor.Load(GamePlayScene({{}, {}, {}}, 2).dump(), "GamePlay");
    editor.Frames(1);
    EXPECT_EQ(gameManager::instance->LevelNumber, 2);
}

TEST_F(LevelTest, CountdownDisplayFormat) {
    EXPECT_EQ(gameManager::FormatCountdown(1, 5, 37.4f), "01:05:37");
    EXPECT_EQ(gameManager::FormatCountdown(0, 0, 0), "00:00:00");
    EXPECT_EQ(gameManager::FormatCountdown(12, 59, 91.6f), "12:59:92");
    // 65.4 s left: one minute, five seconds, then the counter.
    gameManager* gm = StartLevel({true, 65.4f + 1.0f / 60.0f});
    (void)gm;
    // The extra sixtieth of a second in the spec is used up by the first frame, which leaves 65.4
    // s. Only the first six characters are compared, because the third figure runs on its own and
    // is not part of the time left.
    EXPECT_EQ(Text("/Canvas/TimeUi/Time").substr(0, 6), "01:05:");
    EXPECT_TRUE(Shown("/Canvas/TimeUi"));
}

TEST_F(LevelTest, TheThirdFigureCountsUpAndRestartsAfterPassingNinety) {
    StartLevel({true, 100.0f});
    std::vector<int> counters;
    for (int i = 0; i < 120; ++i) {
        t.Frames(1);
        const std::string s = Text("/Canvas/TimeUi/Time");
        // Six characters are skipped: two digits and a colon, twice.
        counters.push_back(std::stoi(s.substr(6)));
    }
    // It rises by 100/60 per frame; the value shown is drawn before the reset, so it
    // passes 90 once per cycle and the next frame starts again near 0.
    int resets = 0;
    // A drop between neighbouring frames marks a restart, so the test needs no knowledge of the
    // frame on which it falls.
    for (size_t i = 1; i < counters.size(); ++i) {
        if (counters[i] < counters[i - 1]) {
            ++resets;
            EXPECT_GT(counters[i - 1], 90);
            EXPECT_LE(counters[i], 2);
        }
    }
    // At 100/60 per frame it takes about 55 frames to pass 90, so 120 frames hold two full cycles.
    EXPECT_GE(resets, 2);
}

TEST_F(LevelTest, TheAlarmRaisesAtTenSecondsAndOnTheFirstFrameOfAShortLevel) {
    StartLevel({true, 12.0f});
    EXPECT_FALSE(Shown("/Canvas/Alarm"));
    // The start frame and 1.9 s leave about 10.08 s of the 12, just above the limit. The next 0.2
    // s brings it to about 9.88 s.
    t.Seconds(1.9);
    EXPECT_FALSE(Shown("/Canvas/Alarm"));
    t.Seconds(0.2);
    EXPECT_TRUE(Shown("/Canvas/Alarm"));

    TestEngine shortLevel;
    shortLevel.prefs().SetInt(SaveKeys::LevelNumber, 1);
    // The countdown starts at the limit itself, so there is no earlier frame on which the alarm
    // could have been seen switched off.
    shortLevel.Load(GamePlayScene({{true, 10.0f}, {}}).dump(), "GamePlay");
    shortLevel.Frames(1);
    EXPECT_TRUE(shortLevel.Obj("/Canvas/Alarm")->activeSelf());
    gameManager::instance->OnLevelComplete();
    shortLevel.Frames(1);
    EXPECT_FALSE(shortLevel.Obj("/Canvas/Alarm")->activeSelf()) << "completion hides the alarm";
}

TEST_F(LevelTest, TimeOutFailsUnlessTheLastCutSceneRuns) {
    gameManager* gm = StartLevel({true, 1.0f});
    t.Seconds(1.1);
    EXPECT_TRUE(gm->isGameOver);
    EXPECT_TRUE(Shown("/Canvas/Failed"));
    // A one-second level is under the alarm limit from its first frame, so a hidden alarm here
    // means that failing switched it off.
    EXPECT_FALSE(Shown("/Canvas/Alarm"));

    TestEngine cut;
    cut.prefs().SetInt(SaveKeys::LevelNumber, 1);
    auto scene = GamePlayScene({{true, 1.0f}});
    // The first component of the first object is the level controller. The flag goes into the
    // scene data so that it holds from the first frame, before the countdown can run out.
    scene["objects"][0]["components"][0]["IsLastCutScene"] = true;
    cut.Load(scene.dump(), "GamePlay");
    // Twice the level's time passes, so the countdown would have failed the level if the flag did
    // not prevent it.
    cut.Seconds(2.0);
    EXPECT_FALSE(gameManager::instance->isGameOver);
    EXPECT_FALSE(cut.Obj("/Canvas/Failed")->activeSelf());
}

TEST_F(LevelTest, PauseHoldsTheCountdownAndResumeContinuesIt) {
    gameManager* gm = StartLevel({true, 30.0f});
    t.Seconds(1.0);
    gm->Pause();
    // The value is taken after the pause, so it can be compared exactly while paused and serves as
    // the base for the second after resuming.
    const float held = gm->gameTime;
    EXPECT_FLOAT_EQ(Scale(), 0.0f);
    EXPECT_FLOAT_EQ(Volume(), 0.0f);
    EXPECT_TRUE(Shown("/Canvas/Pause"));
    EXPECT_FALSE(Shown("/Canvas/HUD"));
    EXPECT_FALSE(Shown("/Canvas/Map"));
    EXPECT_FALSE(Shown("/Canvas/PointerCam"));
    // Frames keep running during the pause; it is the time scale of 0 that keeps the countdown
    // still.
    t.Seconds(5.0);
    EXPECT_FLOAT_EQ(gm->gameTime, held);
    gm->Resume();
    EXPECT_FLOAT_EQ(Scale(), 1.0f);
    EXPECT_FLOAT_EQ(Volume(), 1.0f);
    EXPECT_FALSE(Shown("/Canvas/Pause"));
    EXPECT_TRUE(Shown("/Canvas/HUD"));
    t.Seconds(1.0);
    // The tolerance is a little more than one frame at 60 per second, about 0.017 s.
    EXPECT_NEAR(gm->gameTime, held - 1.0f, 0.02f);
}

// The hit count picks the indicator to switch off: the first hit clears entry 1 and the second
// entry 2. The third hit has no indicator left to clear and fails the level.
TEST_F(LevelTest, TwoHitsSwitchOffIndicatorsAndTheThirdFails) {
    gameManager* gm = StartLevel({false, 0.0f});
    gm->OnHit();
    EXPECT_TRUE(t.Get<Toggle>("/Canvas/Hits/Hit0")->isOn);
    EXPECT_FALSE(t.Get<Toggle>("/Canvas/Hits/Hit1")->isOn);
    EXPECT_TRUE(t.Get<Toggle>("/Canvas/Hits/Hit2")->isOn);
    gm->OnHit();
    EXPECT_FALSE(t.Get<Toggle>("/Canvas/Hits/Hit2")->isOn);
    EXPECT_FALSE(gm->isGameOver);
    gm->OnHit();
    EXPECT_TRUE(gm->isGameOver);
    EXPECT_TRUE(t.Get<Toggle>("/Canvas/Hits/Hit0")->isOn) << "entry 0 is never switched off";
}

struct TierCase {
    bool timed;
    float fractionLeft;
    const char* figure;
    int cash;
};

// The tier follows from the share of time left. Of 40 s, 20 s left still pays 100, 19.6 s pays 50,
// 10 s still pays 50 and 9.6 s pays 25. A level without a countdown pays the top tier.
TEST_F(LevelTest, RewardTiersIncludeTheirLowerBoundary) {
    for (TierCase c :
         {TierCase{true, 0.5f, "100", 100}, TierCase{true, 0.49f, "50", 50}, TierCase{true, 0.25f, "50", 50},
          TierCase{true, 0.24f, "25", 25}, TierCase{false, 0.0f, "100", 100}}) {
        TestEngine run;
        run.prefs().SetInt(SaveKeys::LevelNumber, 1);
        // A starting balance other than zero shows that the reward is added to the cash and does
        // not replace it: 7 and 100 give 107.
        run.prefs().SetInt(SaveKeys::Cash, 7);
        run.Load(GamePlayScene({{c.timed, 40.0f, 100, 50, 25}, {}}).dump(), "GamePlay");
        run.Frames(1);
        gameManager* gm = gameManager::instance.Get();
        // The time is set by hand after the start frame and the reward is worked out directly, so
        // no further frame can push the value off the exact boundary.
        gm->gameTime = c.timed ? 40.0f * c.fractionLeft : 40.0f;
        gm->CoinsBehaviour();
        EXPECT_EQ(run.Get<::Text>("/Canvas/Complete/Coins")->text, c.figure) << c.fractionLeft;
        EXPECT_EQ(run.prefs().GetInt(SaveKeys::Cash), 7 + c.cash) << c.fractionLeft;
        EXPECT_EQ(run.Get<::Text>("/Canvas/Complete/Total")->text, std::to_string(7 + c.cash));
    }
}

TEST_F(LevelTest, ALevelWithoutACountdownKeepsItsTimeAndPaysTheTopTier) {
    gameManager* gm = StartLevel({false, 30.0f, 300, 200, 100});
    // Had the countdown run, 10 of 30 s would be left, a third of the time, and the payout below
    // would be the middle tier of 200.
    t.Seconds(20.0);
    EXPECT_FLOAT_EQ(gm->gameTime, 30.0f);
    EXPECT_FALSE(Shown("/Canvas/TimeUi"));
    gm->OnLevelComplete();
    EXPECT_EQ(Int(SaveKeys::Cash), 300);
}

TEST_F(LevelTest, CashSaturatesInsteadOfWrapping) {
    // The balance is 647 below the largest int, so a reward of 100000 would overflow if it were
    // simply added.
    t.prefs().SetInt(SaveKeys::Cash, 2147483000);
    gameManager* gm = StartLevel({false, 0.0f, 100000, 0, 0});
    gm->OnLevelComplete();
    EXPECT_EQ(Int(SaveKeys::Cash), 2147483647);
}

TEST_F(LevelTest, CompletionTimetable) {
    gameManager* gm = StartLevel({true, 60.0f, 100, 50, 25}, 1);
    gm->OnLevelComplete();
    // At once: reward, vehicle HUD and map hidden; nothing saved about progress yet.
    EXPECT_EQ(Int(SaveKeys::Cash), 100);
    EXPECT_FALSE(Shown("/Canvas/RccHud"));
    EXPECT_FALSE(Shown("/Canvas/Map"));
    EXPECT_FALSE(Shown("/Canvas/PointerCam"));
    EXPECT_FALSE(Shown("/Canvas/Complete"));
    EXPECT_EQ(Int(SaveKeys::LevelNumber), 1);
    // The two waits close in on the 2 s mark from both sides, so a dialog that came early or late
    // would fail the test.
    t.Seconds(1.95);
    EXPECT_FALSE(Shown("/Canvas/Complete"));
    t.Seconds(0.1);
    // After 2 s: dialog, progress, HUD hidden.
    EXPECT_TRUE(Shown("/Canvas/Complete"));
    EXPECT_EQ(Int(SaveKeys::LevelNumber), 2);
    // The unlock key takes an index from 0, so 1 stands for the second level, the same one that
    // the saved number 2 names.
    EXPECT_EQ(Int(SaveKeys::LevelUnlock(0, 1)), 1);
    // The index in memory moves on together with the saved number, from 0 to 1.
    EXPECT_EQ(gm->LevelNumber, 1);
    EXPECT_FALSE(Shown("/Canvas/HUD"));
    // This flag tells Retry that a progress step has been made which it has to take back.
    EXPECT_TRUE(gm->isLevelCompButRetry);
    EXPECT_FLOAT_EQ(Scale(), 1.0f);
    EXPECT_FLOAT_EQ(Volume(), 1.0f);
    t.Seconds(1.0);
    // After 3 s: muted, quarter speed.
    EXPECT_FLOAT_EQ(Volume(), 0.0f);
    EXPECT_FLOAT_EQ(Scale(), 0.25f);
    EXPECT_EQ(gameManager::RateCounter, 1);

    // A second completion only hides the pointer cameras again.
    gm->OnLevelComplete();
    t.Seconds(3.0);
    // The reward is paid as soon as completion is called, so a second payment would show up here
    // as 200.
    EXPECT_EQ(Int(SaveKeys::Cash), 100);
    EXPECT_EQ(Int(SaveKeys::LevelNumber), 2);
}

TEST_F(LevelTest, FailureTimetableWithAndWithoutTheAdController) {
    gameManager* gm = StartLevel({true, 60.0f});
    gm->OnLevelFail();
    EXPECT_FLOAT_EQ(Volume(), 0.0f);
    EXPECT_TRUE(Shown("/Canvas/Failed"));
    EXPECT_FALSE(Shown("/Canvas/HUD"));
    EXPECT_FALSE(Shown("/Canvas/RccHud"));
    EXPECT_FALSE(Shown("/Canvas/Map"));
    EXPECT_TRUE(gm->isGameOver);
    // Failure mutes the sound and shows its dialog at once, but time stops only 3 s later; the two
    // waits enclose that moment.
    t.Seconds(2.95);
    EXPECT_FLOAT_EQ(Scale(), 1.0f);
    t.Seconds(0.1);
    EXPECT_FLOAT_EQ(Scale(), 0.0f);
    EXPECT_FALSE(log.Contains("Rewarded ad is not ready yet")) << "no ad controller, no offer";
    EXPECT_EQ(Int(SaveKeys::Cash), 0) << "failure pays nothing";
    EXPECT_EQ(Int(SaveKeys::LevelNumber), 1) << "and writes no progress";

    // With the ad controller present the failed level asks for its placement and the offer at 1 s.
    // Offline, the offer finds no rewarded ad and says so.
    TestEngine withAds;
    // Connectivity is forced off so that the result does not depend on the network of the machine
    // running the test.
    withAds.engine().GetService<SystemReachability>()->SetOverride(false);
    LogCapture lines;
    withAds.prefs().SetInt(SaveKeys::LevelNumber, 1);
    auto scene = GamePlayScene({{true, 60.0f}});
    scene["objects"].push_back(
        {{"name", "Ads"},
         {"components", nlohmann::json::array({{{"type", "AdsManager"}}, {{"type", "MobAdsNetwork"}}})}});
    withAds.Load(scene.dump(), "GamePlay");
    auto* ads = withAds.Get<AdsManager>("/Ads");
    // The flag is read through the type registry. PauseAds sets it and the level's Start clears
    // it, which makes the placement request visible without a real ad. PauseAds must therefore
    // come after the load and before the first frame.
    const FieldInfo* isOnce = TypeRegistry::Find("AdsManager")->FindField("IsOnce");
    ads->PauseAds();
    ASSERT_TRUE(isOnce->dump(ads).get<bool>());
    withAds.Frames(1);
    EXPECT_FALSE(isOnce->dump(ads).get<bool>()) << "the level start asks for the GamePlay placement";
    gameManager::instance->OnLevelFail();
    // The offer is due 1 s after the failure, so 0.95 s must show nothing and the next 0.1 s must
    // bring it.
    withAds.Seconds(0.95);
    EXPECT_FALSE(ads->OnFailReward);
    EXPECT_FALSE(lines.Contains("Rewarded ad is not ready yet"));
    withAds.Seconds(0.1);
    EXPECT_TRUE(ads->OnFailReward) << "the rewarded offer was made with a level controller present";
    EXPECT_TRUE(lines.Contains("Rewarded ad is not ready yet"));
}

// Completing a level whose number divides by 3 offers the next level only if the matching vehicle
// is owned; otherwise the unlock button takes its place. Level 4 is the control case, where
// ownership makes no difference.
TEST_F(LevelTest, TheVehicleGateAfterEveryThirdLevel) {
    for (int level : {3, 6, 9, 12, 15, 4}) {
        for (bool owned : {true, false}) {
            TestEngine run;
            run.prefs().SetInt(SaveKeys::LevelNumber, level);
            // The item number is the level divided by 3, so level 3 asks for item 1 and level 15
            // for item 5.
            if (owned) run.prefs().SetInt(SaveKeys::BuyItem(level / 3), 1);
            run.Load(GamePlayScene(std::vector<LevelSpec>(18)).dump(), "GamePlay");
            run.Frames(1);
            gameManager::instance->OnLevelComplete();
            const bool gated = level % 3 == 0;
            // The buttons are read before any time passes, because the choice is made in the
            // completion call itself and not with the dialog 2 s later.
            const bool next = run.Obj("/Canvas/Complete/NextLevel")->activeSelf();
            const bool unlock = run.Obj("/Canvas/Complete/UnlockVehicle")->activeSelf();
            if (gated) {
                EXPECT_EQ(next, owned) << level;
                EXPECT_EQ(unlock, !owned) << level;
            } else {
                EXPECT_TRUE(next) << "other levels keep the authored state";
                EXPECT_FALSE(unlock);
            }
            run.Seconds(2.1);
            EXPECT_EQ(run.prefs().GetInt(SaveKeys::LevelNumber), level + 1)
                << "progress advances all the same";
        }
    }
}

TEST_F(LevelTest, TheFinalLevelWritesEighteenAndNoUnlockKey) {
    // With 18 levels, number 18 is index 17, the last one, so there is no next level to move to.
    // The saved number and the index both stay as they are.
    gameManager* gm = StartLevel({true, 60.0f}, 18, 18);
    ASSERT_EQ(gm->LevelNumber, 17);
    gm->OnLevelComplete();
    t.Seconds(2.1);
    EXPECT_TRUE(Shown("/Canvas/FinalComplete"));
    EXPECT_FALSE(Shown("/Canvas/Complete"));
    EXPECT_EQ(Int(SaveKeys::LevelNumber), 18);
    EXPECT_EQ(gm->LevelNumber, 17);
    // Index 18 would lie past the last level, so no key may be written for it.
    EXPECT_FALSE(t.prefs().HasKey(SaveKeys::LevelUnlock(0, 18)));

    // Level 16 (index 15) opens index 16.
    TestEngine sixteen;
    sixteen.prefs().SetInt(SaveKeys::LevelNumber, 16);
    sixteen.Load(GamePlayScene(std::vector<LevelSpec>(18)).dump(), "GamePlay");
    sixteen.Frames(1);
    gameManager::instance->OnLevelComplete();
    sixteen.Seconds(2.1);
    EXPECT_EQ(sixteen.prefs().GetInt(SaveKeys::LevelUnlock(0, 16)), 1);
    EXPECT_EQ(sixteen.prefs().GetInt(SaveKeys::LevelNumber), 17);
    EXPECT_EQ(gameManager::instance->LevelNumber, 16);
}

TEST_F(LevelTest, RetryTakesTheProgressStepBackOnlyAfterACompletion) {
    gameManager* gm = StartLevel({true, 60.0f}, 2);
    // The whole store is copied, so any key that Retry added or changed would be noticed. Entries
    // are compared by position, which relies on both copies listing the keys in the same order.
    const auto before = t.prefs().All();
    gm->Retry();
    const auto after = t.prefs().All();
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].key, after[i].key);
        EXPECT_EQ(before[i].intValue, after[i].intValue) << before[i].key;
    }

    TestEngine run;
    run.prefs().SetInt(SaveKeys::LevelNumber, 2);
    run.Load(GamePlayScene({{}, {}, {}}).dump(), "GamePlay");
    run.Frames(1);
    gameManager* g = gameManager::instance.Get();
    g->OnLevelComplete();
    run.Seconds(2.1);
    // The step up to 3 must have happened first; otherwise the 2 expected after Retry would prove
    // nothing.
    ASSERT_EQ(run.prefs().GetInt(SaveKeys::LevelNumber), 3);
    g->Retry();
    EXPECT_EQ(run.prefs().GetInt(SaveKeys::LevelNumber), 2) << "the same level again";
    EXPECT_EQ(run.prefs().GetInt(SaveKeys::LevelUnlock(0, 2)), 1) << "the next level stays open";
    // Index 1 is the level being replayed. Its unlock key is set as well, although the test itself
    // stored only the level number.
    EXPECT_EQ(run.prefs().GetInt(SaveKeys::LevelUnlock(0, 1)), 1);
    EXPECT_FLOAT_EQ(run.engine().Clock().timeScale(), 1.0f);
}

TEST_F(LevelTest, ARewardedVideoAfterATimeOutPaysTheLowestTierAndAdvances) {
    gameManager* gm = StartLevel({true, 2.0f, 100, 50, 25}, 2);
    // The two-second countdown ends well within this wait, so the reward is claimed on a level
    // that has already failed.
    t.Seconds(5.0);
    ASSERT_TRUE(gm->isGameOver);
    // Pays the lowest tier, 25, and makes the same progress step as a completion: number 2 becomes
    // 3 and index 2 is unlocked.
    gm->OnFailAndRewardComplete();
    EXPECT_EQ(Int(SaveKeys::Cash), 25);
    EXPECT_EQ(Int(SaveKeys::LevelNumber), 3);
    EXPECT_EQ(Int(SaveKeys::LevelUnlock(0, 2)), 1);
    // This is the difference from a normal completion: with the flag clear, Retry has no step to
    // take back, and 3 stays saved.
    EXPECT_FALSE(gm->isLevelCompButRetry);
    gm->Retry();
    EXPECT_EQ(Int(SaveKeys::LevelNumber), 3) << "a retry after the reward plays the next level";
}

TEST_F(LevelTest, MenuAndGarageFromPauseRestoreTimeAndSoundBeforeTheLoad) {
    for (bool garage : {false, true}) {
        TestEngine run;
        run.prefs().SetInt(SaveKeys::LevelNumber, 1);
        run.Load(GamePlayScene({{}, {}}).dump(), "GamePlay");
        run.Frames(1);
        gameManager* gm = gameManager::instance.Get();
        // Pausing sets the time scale and the volume to 0, so the values of 1 below can only come
        // from the exit call. No frame runs in between, so they are already back before the next
        // scene starts.
        gm->Pause();
        if (garage)
            gm->GoingToGarag();
        else
            gm->Menu();
        EXPECT_FLOAT_EQ(run.engine().Clock().timeScale(), 1.0f);
        EXPECT_FLOAT_EQ(run.engine().GetService<IAudioSystem>()->MasterVolume(), 1.0f);
        // The flag is static and belongs to no scene object, so it can carry the choice of garage
        // or menu across the load.
        EXPECT_EQ(MainMenuController::IsGoingToGarag, garage);
    }
}

TEST_F(LevelTest, ControlTypeButtonsAndTheUrlButton) {
    gameManager* gm = StartLevel({false, 0.0f});
    gm->Tilt();
    EXPECT_EQ(VehicleController::controlType, MobileControlType::Tilt);
    gm->ControlBtn();
    EXPECT_EQ(VehicleController::controlType, MobileControlType::TouchButtons);
    gm->Steer();
    EXPECT_EQ(VehicleController::controlType, MobileControlType::SteeringWheel);
    EXPECT_EQ(t.prefs().All().size(), 1u) << "the control type is not saved (only Level_Number is there)";

    gm->OpenUrl("https://example.com/more-games");
    // An address with the file scheme must leave no event, so only the web address is counted
    // below.
    gm->OpenUrl("file:///etc/passwd");
    const auto& events = t.engine().GetService<IAppServices>()->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].detail, "https://example.com/more-games");
}

TEST_F(LevelTest, FadePlaysAndClearsItself) {
    gameManager* gm = StartLevel({false, 0.0f});
    gm->FadingImg();
    auto* anim = t.Get<Animator>("/Canvas/Fade");
    // The flag is set within the call itself and clears without another call, well inside the 1.5
    // s that follow.
    EXPECT_TRUE(anim->GetBool("IsFade"));
    t.Seconds(1.5);
    EXPECT_FALSE(anim->GetBool("IsFade"));
}

}  // namespace

namespace {
// The level's own car fills the level's boost meter: the player object of level 1 is a car on a ground.
TEST(LevelBoostMeter, ThePlayersCarWritesItsChargeIntoTheLevelsMeter) {
    TestEngine t;
    t.prefs().SetInt(SaveKeys::LevelNumber, 1);
    nlohmann::json scene = GamePlayScene({{false, 0.0f}});
    // These edits go by position in the built scene: object 0 holds the controller, 1 the canvas
    // and 2 the levels. A change to that order in the scene builder has to be followed here.
    scene["objects"][0]["components"][0]["RccNos"] = "/Canvas/RccHud";
    // The HUD object gets an Image so that the meter has a fill amount to write to. The assignment
    // replaces the whole component list.
    scene["objects"][1]["children"][1]["components"] = nlohmann::json::array({{{"type", "Image"}}});
    // This must be a reference; edits to a copy would never reach the scene that is loaded.
    nlohmann::json& level = scene["objects"][2]["children"][0];
    // Replaces all children of level 1. The ground box is 1 high and centred at -0.5, so its top
    // lies at height 0 and the car drops onto it from 1. The name Player has to stay, as the car
    // is looked up by that path.
    level["children"] = nlohmann::json::parse(R"([
      {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
      {"name": "Player", "position": [0, 1, 0], "components": [
        {"type": "BoxCollider", "size": [1.8, 0.6, 4]}, {"type": "Rigidbody"},
        {"type": "VehicleController", "useInput": false, "wheels": [
          {"position": [-0.8, -0.2, 1.4], "front": true, "powered": false},
          {"position": [0.8, -0.2, 1.4], "front": true, "powered": false},
          {"position": [-0.8, -0.2, -1.4]}, {"position": [0.8, -0.2, -1.4]}]}]}])");
    t.Load(scene.dump(), "GamePlay");
    // Gives the car time to drop and settle on its wheels before it is driven.
    t.Seconds(1.0);
    auto* car = t.Get<VehicleController>("/Levels/Level1/Player");
    auto* meter = t.Get<Image>("/Canvas/RccHud");
    ASSERT_NE(car, nullptr);
    // The car was built with useInput off, so the test writes the controls directly.
    car->input.throttle = 1.0f;
    car->input.boost = true;
    t.Seconds(1.0);
    // Some charge must have been used first; with a full charge, a meter that was never updated
    // could pass the next check too.
    EXPECT_LT(car->boost, 100.0f);
    // The meter shows the charge as a share of 100, so a charge of 80 fills it to 0.8.
    EXPECT_NEAR(meter->fillAmount(), car->boost / 100.0f, 1e-4f);
}
}  // namespace
