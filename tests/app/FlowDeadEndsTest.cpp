// Flows of the shipped scenes that once led nowhere, played as a player would.
#include <gtest/gtest.h>

#include "app/ScenarioRunner.h"
#include "core/IInput.h"
#include "core/UISystem.h"
#include "progress/MainMenuController.h"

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

}  // namespace
