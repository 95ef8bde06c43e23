// Flows of the shipped scenes that once led nowhere, played as a player would.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/ScenarioRunner.h"
#include "core/AudioSource.h"
#include "core/IInput.h"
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

// Walks the flow from the menu into a level, through pause, retry, completion's menu and back,
// and checks which music plays at each place: always the one track the place names.
TEST(FlowMusic, EachPlaceOfTheFlowPlaysItsOneTrack) {
    Scenario s(MenuWithPolicyAccepted());
    ASSERT_EQ(s.StartError(), "");
    ASSERT_EQ(s.Run(2.0), "");
    struct Stop {
        const char* press;  // a "Type.Operation" pressed as a player would, or a button path
        double seconds;
        std::set<std::string> music;
    };
    const Stop flow[] = {
        {"MainMenuController.mainToLevesNext", 1.0, {"LevelSelectionMusic"}},
        {"/Canvas/LevelSelection/Window/Strip/Level1", 0.5, {"LevelSelectionMusic"}},
        {"levelManager1.Next", 6.0, {"GamePlayMusic"}},
        {"gameManager.Pause", 0.5, {}},
        {"gameManager.Retry", 6.0, {"GamePlayMusic"}},
        {"gameManager.Pause", 0.5, {}},
        {"gameManager.Menu", 6.0, {"MainMenuMusic"}},
    };
    for (const Stop& stop : flow) {
        const std::string press = stop.press;
        const std::string err = press[0] == '/' ? s.Click(press) : s.Press(press);
        ASSERT_EQ(err, "") << press;
        ASSERT_EQ(s.Run(stop.seconds), "") << press;
        EXPECT_EQ(MusicPlaying(s.engine()), stop.music)
            << "after " << press << " in " << s.engine().ActiveScene();
    }
}

}  // namespace
