// Flows of the shipped scenes that once led nowhere, played as a player would.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ads/AdsManager.h"
#include "app/ScenarioRunner.h"
#include "core/AudioSource.h"
#include "core/IInput.h"
#include "core/Transform.h"
#include "core/UISystem.h"
#include "progress/MainMenuController.h"
#include "progress/SoundsManager.h"

namespace {

ScenarioOptions MenuWithPolicyAccepted() {
    ScenarioOptions o;
    o.start = "MainMenu";
    o.memoryPrefs = true;
    PrefEntry privacy;
    privacy.key = "Privacy";
    privacy.intValue = 1;
    o.prefs = {privacy};
    return o;
}

// The back key in the menu opens the exit panel, and the menu stays: the promotion's scene
// switch does not act on the same press. Yes then quits.
TEST(FlowDeadEnds, TheBackKeyInTheMenuOpensTheExitPanelAndYesQuits) {
    Scenario s(MenuWithPolicyAccepted());
    ASSERT_EQ(s.StartError(), "");
    ASSERT_EQ(s.Run(3.0), "");
    ASSERT_EQ(s.Key(Key::Escape, true), "");
    ASSERT_EQ(s.Frames(2), "");
    ASSERT_EQ(s.Key(Key::Escape, false), "");
    ASSERT_EQ(s.Run(1.0), "");
    EXPECT_EQ(s.engine().ActiveScene(), "MainMenu");
    MainMenuController* menu = MainMenuController::instance.Get();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->ExitPanel && menu->ExitPanel->activeInHierarchy());
    auto yes = s.engine().GetService<UISystem>()->ButtonsBoundTo("MainMenuController", "ExitYes");
    ASSERT_FALSE(yes.empty()) << "the exit panel's Yes can be pressed";
    ASSERT_EQ(s.Click(yes.front()->gameObject()->Path()), "");
    EXPECT_TRUE(s.QuitRequested());
}

PrefEntry Pref(const char* key, int value) {
    PrefEntry p;
    p.key = key;
    p.intValue = value;
    return p;
}

bool Shown(const Ref<GameObject>& go) {
    return go && go->activeInHierarchy();
}

// Runs until the named scene is the active one, for at most `seconds`.
std::string RunUntilScene(Scenario& s, const std::string& scene, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 10) && s.engine().ActiveScene() != scene; ++i)
        if (std::string err = s.Run(0.1); !err.empty()) return err;
    return s.engine().ActiveScene() == scene ? "" : "still in " + s.engine().ActiveScene();
}

// A failed level offers a video; the back key then leaves for the menu, with or without the
// video watched. In the menu no level can pay or claim: neither the offer's popup nor the
// reward panel may be open there.
TEST(FlowDeadEnds, TheBackKeyFromAFailedLevelLeavesNoOfferOrRewardPanelOpen) {
    for (bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "the video watched" : "the offer left open");
        ScenarioOptions o;
        o.start = "GamePlay";
        o.memoryPrefs = true;
        o.prefs = {Pref("Privacy", 1), Pref("Level_Number", 1)};
        o.ads.fill = true;
        o.ads.latency = 0.5;
        Scenario s(o);
        ASSERT_EQ(s.StartError(), "");
        ASSERT_EQ(s.Run(2.0), "");
        ASSERT_EQ(s.Set("gameManager.gameTime", 3.0), "");  // the countdown runs out
        ASSERT_EQ(s.Run(4.2), "");
        ASSERT_EQ(s.Ad("close"), "") << "the failed level's interstitial";
        AdsManager* ads = AdsManager::instance.Get();
        ASSERT_TRUE(ads);
        ASSERT_TRUE(Shown(ads->UnlockLevelPopup)) << "the video is offered";
        if (watched) {
            ASSERT_EQ(s.Press("AdsManager.RewardedVideo"), "");
            ASSERT_EQ(s.Run(5.5), "");
            ASSERT_EQ(s.Ad("close"), "");
            ASSERT_TRUE(Shown(ads->YourRewardIsHere)) << "paid out, waiting for the claim";
        }
        ASSERT_EQ(s.Key(Key::Escape, true), "");
        ASSERT_EQ(s.Frames(2), "");
        ASSERT_EQ(s.Key(Key::Escape, false), "");
        ASSERT_EQ(RunUntilScene(s, "MainMenu", 20.0), "");
        ASSERT_EQ(s.Run(1.0), "");
        EXPECT_FALSE(Shown(ads->UnlockLevelPopup)) << "the offer stayed behind with its level";
        EXPECT_FALSE(Shown(ads->YourRewardIsHere)) << "no claim without a level";
        EXPECT_FALSE(ads->HasLiveOffer());
    }
}

// The music tracks that play now, by the sound manager's field names; "scene copy" for any
// other source playing one of their clips.
std::set<std::string> MusicPlaying(Engine& e) {
    SoundsManager* sm = SoundsManager::instance.Get();
    std::set<std::string> out;
    if (!sm) return out;
    const std::pair<const char*, AudioSource*> tracks[] = {
        {"MainMenuMusic", sm->MainMenuMusic.Get()},
        {"GamePlayMusic", sm->GamePlayMusic.Get()},
        {"LevelSelectionMusic", sm->LevelSelectionMusic.Get()},
        {"StoreMusic", sm->StoreMusic.Get()}};
    for (AudioSource* s : e.FindObjectsOfType<AudioSource>()) {
        if (!s->isPlaying() || !s->clip) continue;
        for (const auto& [name, track] : tracks)
            if (track && track->clip == s->clip) out.insert(s == track ? name : "scene copy");
    }
    return out;
}

// Walks the flow as a player would: the menu's arrival, the garage and its Select, the level
// screen with a Play the vehicle gate refuses, a level, pause, retry, the way to the garage and
// back; at each place always the one track the place names.
TEST(FlowMusic, EachPlaceOfTheFlowPlaysItsOneTrack) {
    ScenarioOptions o = MenuWithPolicyAccepted();
    // Level 4 open with only the first vehicle: the level screen refuses its Play.
    o.prefs.push_back(Pref("levels_0_3", 1));
    o.prefs.push_back(Pref("BuyItem_0", 1));
    Scenario s(o);
    ASSERT_EQ(s.StartError(), "");
    ASSERT_EQ(s.Run(2.0), "");
    EXPECT_EQ(MusicPlaying(s.engine()), std::set<std::string>{"MainMenuMusic"}) << "on arrival";
    struct Stop {
        const char* press;  // a "Type.Operation" pressed as a player would, a button path, a
                            // "static=" flag set, or a "call=" of the level card 4's operation
        double seconds;
        std::set<std::string> music;
        const char* scene;
    };
    const Stop flow[] = {
        {"MainMenuController.MainToGarage", 1.0, {"StoreMusic"}, "MainMenu"},
        {"StoreManager.Select", 1.0, {"MainMenuMusic"}, "MainMenu"},
        {"MainMenuController.mainToLevesNext", 1.0, {"LevelSelectionMusic"}, "MainMenu"},
        {"call=levelManager1.levelSetting", 0.5, {"LevelSelectionMusic"}, "MainMenu"},  // level 4
        {"levelManager1.Next", 3.0, {"LevelSelectionMusic"}, "MainMenu"},               // refused: the gate
        {"levelManager1.Cross", 0.5, {"LevelSelectionMusic"}, "MainMenu"},
        {"/Canvas/LevelSelection/Window/Strip/Level1", 0.5, {"LevelSelectionMusic"}, "MainMenu"},
        {"levelManager1.Next", 6.0, {"GamePlayMusic"}, "GamePlay"},
        {"gameManager.Pause", 0.5, {}, "GamePlay"},
        {"gameManager.Retry", 6.0, {"GamePlayMusic"}, "GamePlay"},
        {"gameManager.Pause", 0.5, {}, "GamePlay"},
        {"gameManager.Menu", 6.0, {"MainMenuMusic"}, "MainMenu"},
        {"MainMenuController.MainToLS", 1.0, {"LevelSelectionMusic"}, "MainMenu"},
        {"/Canvas/LevelSelection/Window/Strip/Level1", 0.5, {"LevelSelectionMusic"}, "MainMenu"},
        {"levelManager1.Next", 6.0, {"GamePlayMusic"}, "GamePlay"},
        {"static=MainMenuController.IsGoingToGarag", 0.0, {"GamePlayMusic"}, "GamePlay"},
        {"gameManager.Pause", 0.5, {}, "GamePlay"},
        {"gameManager.Menu", 6.0, {"StoreMusic"}, "MainMenu"},  // the menu opens on the garage
        {"MainMenuController.StoreToMain", 1.0, {"MainMenuMusic"}, "MainMenu"},
    };
    for (const Stop& stop : flow) {
        const std::string press = stop.press;
        std::string err;
        if (press.starts_with("static="))
            err = s.Set(press.substr(7), true);
        else if (press.starts_with("call="))
            err = s.Call(press.substr(5), 4);
        else
            err = press[0] == '/' ? s.Click(press) : s.Press(press);
        ASSERT_EQ(err, "") << press;
        ASSERT_EQ(s.Run(stop.seconds), "") << press;
        EXPECT_EQ(s.engine().ActiveScene(), stop.scene) << "after " << press;
        EXPECT_EQ(MusicPlaying(s.engine()), stop.music)
            << "after " << press << " in " << s.engine().ActiveScene();
    }
}

// A click is heard: a source of the click sound plays now.
bool ClickHeard(Engine& e) {
    for (AudioSource* a : e.FindObjectsOfType<AudioSource>())
        if (a->clip && a->clip->name == "button" && a->isPlaying()) return true;
    return false;
}

// Every button the menu and a level show plays the click, whether its own operation clicks or
// the scene gives it one; each is pressed on its own screen.
TEST(FlowSounds, EveryButtonClicks) {
    Scenario s(MenuWithPolicyAccepted());
    ASSERT_EQ(s.StartError(), "");
    ASSERT_EQ(s.Run(2.0), "");
    const char* presses[] = {
        "MainMenuController.MainToLS",
        "levelManager1.ForwardBtn",
        "levelManager1.BackwardBtn",
        "MainMenuController.LSToMain",
        "SoundsManager.SettingsPanel",
        "SoundsManager.SettingsPanelOk",
        "MainMenuController.MainToGarage",
        "StoreManager.Next",
        "StoreManager.StoreToMain",
        "MainMenuController.mainToLevesNext",
        "/Canvas/LevelSelection/Window/Strip/Level1",
        "levelManager1.Next",
        "gameManager.Steer",
        "gameManager.Tilt",
        "gameManager.ControlBtn",
        "gameManager.Pause",
        "SoundsManager.SettingsPanel",
        "SoundsManager.SettingsPanelOk",
        "gameManager.Resume",
    };
    for (const std::string press : presses) {
        if (press == "StoreManager.StoreToMain") {  // the store's way back is the menu's operation
            ASSERT_EQ(s.Click("/Canvas/Store/BackButton"), "");
        } else {
            ASSERT_EQ(press[0] == '/' ? s.Click(press) : s.Press(press), "") << press;
        }
        EXPECT_TRUE(ClickHeard(s.engine())) << press << " in " << s.engine().ActiveScene();
        ASSERT_EQ(s.Run(press == "levelManager1.Next" ? 6.0 : 0.8), "") << press;
    }
}

}  // namespace
