// The jet selection, character store and sound settings as the shipped menu scenes hold
// them: opened from the mode selection, priced from the economy, one sound manager per run.
#include <gtest/gtest.h>

#include <fstream>

#include "core/Json.h"
#include "core/UI.h"
#include "core/UISystem.h"
#include "progress/JetSelection.h"
#include "progress/SoundsManager.h"
#include "progress/playerStoreManager.h"
#include "saved/SaveKeys.h"
#include "support/TestEngine.h"

namespace {
// Plays through the jet selection, character store and sound settings on the shipped scenes by
// clicking their real buttons, so the wiring in the scene data is tested along with the
// components. SetUp stores the privacy consent before the menu starts, which keeps the consent
// panel from covering the buttons. Each test then opens its screen and compares visibility, saved
// values and the economy file. The sound test changes scenes several times and holds on to one
// manager pointer throughout.
class MenuStores : public ::testing::Test {
protected:
    void SetUp() override {
        t.prefs().SetInt(SaveKeys::Privacy, 1);
        t.Start("MainMenu");
        t.Frames(1);
    }
    void Click(const std::string& path) {
        Button* b = t.Get<Button>(path);
        ASSERT_NE(b, nullptr) << path;
        ASSERT_EQ(t.engine().GetService<UISystem>()->Click(b), ClickResult::Clicked) << path;
    }
    // Takes the parents into account, so a panel inside a hidden screen counts as hidden.
    bool Shown(const std::string& path) { return t.Obj(path)->activeInHierarchy(); }
    TestEngine t;
};

TEST_F(MenuStores, JetsOpenFromTheModeSelectionAndRefuseBeforeLevelFive) {
    t.Obj("/Canvas/ModeSelection")->SetActive(true);
    Click("/Canvas/ModeSelection/Panel/JetsButton");
    EXPECT_FALSE(Shown("/Canvas/ModeSelection"));
    EXPECT_TRUE(Shown("/Canvas/JetSelection"));
    EXPECT_TRUE(Shown("/Hangar"));
    // Moves off jet 0, which is owned from the start. No level number is stored here, so the
    // player counts as below level five.
    Click("/Canvas/JetSelection/Hud/NextButton");
    Click("/Canvas/JetSelection/Hud/BuyButton");
    EXPECT_TRUE(Shown("/Canvas/JetSelection/NotYet"));
    EXPECT_FALSE(Shown("/Canvas/JetSelection/Hud"));
    // The message has to be closed first, because it hides the Hud that holds the back button.
    Click("/Canvas/JetSelection/NotYet/OKButton");
    Click("/Canvas/JetSelection/Hud/BackButton");
    EXPECT_FALSE(Shown("/Canvas/JetSelection"));
    EXPECT_TRUE(Shown("/Canvas/ModeSelection"));
}

TEST_F(MenuStores, CharacterPricesAreTheVehiclePricesTheyShareKeysWith) {
    std::ifstream in(std::string(GAME_SOURCE_DIR) + "/assets/economy.json");
    const Json economy = Json::parse(in);
    t.Obj("/Canvas/ModeSelection")->SetActive(true);
    Click("/Canvas/ModeSelection/Panel/CharactersButton");
    auto* store = t.Get<playerStoreManager>("/Canvas/CharacterStore");
    ASSERT_NE(store, nullptr);
    // Stops the test on a mismatch, so that the loop below cannot index past the shorter list.
    ASSERT_EQ(store->ItemPrices.size(), economy["vehicles"].size());
    for (size_t i = 0; i < store->ItemPrices.size(); ++i)
        EXPECT_EQ(store->ItemPrices[i]->text, std::to_string(economy["vehicles"][i]["price"].get<int>()))
            << i;
    t.prefs().SetInt(SaveKeys::Cash, 5000);
    Click("/Canvas/CharacterStore/NextButton");
    Click("/Canvas/CharacterStore/BuyButton");
    Click("/Canvas/CharacterStore/ConfirmBuy/YesButton");
    // The expected balance comes from the same file as the price label, so with a price of 700 it
    // would be 4300, and changing prices needs no change here.
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::Cash), 5000 - economy["vehicles"][1]["price"].get<int>());
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::BuyItem(1)), 1);
}

TEST_F(MenuStores, TheMenusSoundButtonReachesTheManagerThatCameFromTheSplash) {
    // Replaces the menu opened by SetUp, so that the manager is the one created by the splash
    // scene.
    t.Start("Splash");
    t.Frames(1);
    SoundsManager* manager = SoundsManager::instance.Get();
    ASSERT_NE(manager, nullptr);
    t.engine().LoadScene("MainMenu");
    t.Frames(2);
    EXPECT_EQ(t.engine().FindObjectsOfType<SoundsManager>().size(), 1u);
    Click("/Canvas/Menu/SoundButton");
    EXPECT_TRUE(manager->Settings->activeSelf());
    // Moving the slider is enough to save the value; the OK button only closes the panel.
    manager->MusicSlider->SetValue(-20.0f);
    EXPECT_EQ(t.prefs().GetFloat(SaveKeys::GMusic), -20.0f);
    Click("/SoundsManager/SettingsPanel/OKButton");
    EXPECT_FALSE(manager->Settings->activeSelf());
    Click("/Canvas/Menu/GarageButton");
    t.Frames(1);  // the store brings its music along with its first frame
    EXPECT_TRUE(manager->StoreMusic->isPlaying());
    t.engine().LoadScene("MainMenu");
    t.Frames(2);
    // The pointer comparison comes before the slider is read, showing that the manager survived
    // another load of the menu.
    EXPECT_EQ(SoundsManager::instance.Get(), manager);
    EXPECT_EQ(manager->MusicSlider->value(), -20.0f);
}
}  // namespace
