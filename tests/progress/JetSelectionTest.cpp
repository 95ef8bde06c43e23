// The jet selection screen: the level gate, the confirmation, browsing to the equipped
// jet, the arrows' pressable state and selecting in place.
#include <gtest/gtest.h>

#include "core/UI.h"
#include "progress/JetSelection.h"
#include "saved/SaveKeys.h"
#include "support/TestEngine.h"

namespace {
// Runs the jet selection screen on a small hand-written scene with three jets, calling its methods
// directly and reading back saved values and what is visible. Saved values go in first, because
// Open loads the scene and then activates the root, which is authored inactive, so the component
// wakes up with them in place. The arrows carry real buttons, since they are judged by whether
// they can be pressed and not by whether they are shown.
const char* kJets = R"({"objects": [{"name": "Jets", "active": false, "components": [{"type": "JetSelection",
    "buyButton": "/Jets/Buy", "selectButton": "/Jets/Select", "selectedButton": "/Jets/Selected",
    "NECMessage": "/Jets/NotYet", "ConfirmBuy": "/Jets/Confirm", "nextButton": "/Jets/Next",
    "previousButton": "/Jets/Previous", "hud": "/Jets/Hud", "Play": "/Jets/Play", "Items": 3,
    "ModelSpecs": [{"itemPos": [0, 0, 0]}, {"itemPos": [10, 0, 0]}, {"itemPos": [20, 0, 0]}]}],
  "children": [{"name": "Buy"}, {"name": "Select", "active": false}, {"name": "Selected", "active": false},
    {"name": "NotYet", "active": false}, {"name": "Confirm", "active": false}, {"name": "Hud"},
    {"name": "Next", "components": [{"type": "Button"}]}, {"name": "Previous", "components": [{"type": "Button"}]},
    {"name": "Play", "components": [{"type": "Button"}]}]}]})";

class JetTest : public ::testing::Test {
protected:
    JetSelection& Open(int level) {
        // Level 0 writes nothing, so the key stays absent as on a first run.
        if (level) T().prefs().SetInt(SaveKeys::LevelNumber, level);
        T().Load(kJets);
        T().Obj("/Jets")->SetActive(true);
        return *T().Get<JetSelection>("/Jets");
    }
    bool Shown(const char* child) { return T().Obj(std::string("/Jets/") + child)->activeSelf(); }
    bool Pressable(const char* child) { return T().Get<Button>(std::string("/Jets/") + child)->interactable; }
    // A JetSelection reference from Open dies with the old engine, so call Open again afterwards.
    void Reset() { engine_ = std::make_unique<TestEngine>(); }
    std::unique_ptr<TestEngine> engine_ = std::make_unique<TestEngine>();
    TestEngine& T() { return *engine_; }
};

TEST_F(JetTest, LevelFourRefusesAndLevelFiveConfirmsWithoutTouchingCash) {
    // The two values sit on either side of the gate: 4 is refused and 5 is let through to the
    // confirmation.
    for (int level : {4, 5}) {
        SCOPED_TRACE(level);
        Reset();
        JetSelection& jets = Open(level);
        // A balance other than zero makes any deduction visible in the last check of the loop.
        T().prefs().SetInt(SaveKeys::Cash, 700);
        // Jet 0 is owned from the start, so the purchase is tried on jet 1.
        jets.Next();
        jets.Buy();
        EXPECT_FALSE(Shown("Hud"));
        EXPECT_EQ(Shown("Confirm"), level == 5);
        EXPECT_EQ(Shown("NotYet"), level == 4);
        if (level == 4) {
            jets.OKButton();
            EXPECT_FALSE(Shown("NotYet"));
            EXPECT_EQ(T().prefs().GetInt(SaveKeys::BuyItem(1)), 0);
        } else {
            jets.Yes();
            EXPECT_EQ(T().prefs().GetInt(SaveKeys::BuyItem(1)), 1);
            EXPECT_FALSE(Shown("Confirm"));
            EXPECT_TRUE(Shown("Select"));
            EXPECT_FALSE(Shown("Buy"));
        }
        EXPECT_TRUE(Shown("Hud"));
        EXPECT_EQ(T().prefs().GetInt(SaveKeys::Cash), 700);
    }
}

TEST_F(JetTest, BrowsingToTheEquippedJetShowsBothButtonsAndSelectingStaysHere) {
    // Both values must be stored before Open, so that jet 2 is already owned and equipped when the
    // screen starts.
    T().prefs().SetInt(SaveKeys::BuyItem(2), 1);
    T().prefs().SetInt(SaveKeys::EquipedItem, 2);
    JetSelection& jets = Open(0);
    EXPECT_EQ(T().prefs().GetInt(SaveKeys::BuyItem(0)), 1);
    EXPECT_FALSE(Shown("Play"));
    EXPECT_FALSE(Pressable("Previous"));
    EXPECT_TRUE(Pressable("Next"));
    jets.Next();  // jet 1: not owned
    EXPECT_TRUE(Shown("Buy"));
    EXPECT_FALSE(Shown("Select"));
    jets.Next();  // jet 2: owned and equipped, only the select button changes
    EXPECT_TRUE(Shown("Buy"));
    EXPECT_TRUE(Shown("Select"));
    EXPECT_TRUE(Shown("Next")) << "the arrow stays visible";
    EXPECT_FALSE(Pressable("Next")) << "but cannot be pressed at the last jet";
    // Two steps back reach jet 0, whose selection must replace the stored 2 with 0.
    jets.Previous();
    jets.Previous();
    jets.Select();
    EXPECT_EQ(T().prefs().GetInt(SaveKeys::EquipedItem), 0);
    jets.Next();
    jets.Select();  // not owned: nothing written
    EXPECT_EQ(T().prefs().GetInt(SaveKeys::EquipedItem), 0);
    jets.Next();
    jets.Select();
    EXPECT_EQ(T().prefs().GetInt(SaveKeys::EquipedItem), 2);
    // Selecting saves the choice but leaves the screen open.
    EXPECT_TRUE(T().Obj("/Jets")->activeSelf());
}
}  // namespace
