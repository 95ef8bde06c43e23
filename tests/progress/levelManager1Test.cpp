// The level-selection screen on the shipped menu scene: unlocking, the strip's moves and
// their limits, the saved choice with its highlight, and the vehicle gate of the play button.
#include <gtest/gtest.h>

#include "components/flasher.h"
#include "core/Animator.h"
#include "core/Log.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "core/UISystem.h"
#include "platform/tween/Tween.h"
#include "progress/MainMenuController.h"
#include "progress/levelManager1.h"
#include "saved/SaveKeys.h"
#include "support/TestEngine.h"

namespace {

// Drives the level-selection screen through saved values, button presses and simulated seconds,
// then checks what was stored, drawn or loaded. Most tests go through OpenScreen, which saves its
// values first, starts the menu and only then switches the screen on; the screen moves its strip
// as it is enabled, so tests that depend on the strip's position let 1.1 seconds pass before going
// on. Level buttons are numbered from 1, while the unlock and star keys count from 0. Tests that
// loop over engines replace the shared engine, so references taken from the previous one must not
// be kept.
const char* kScreen = "/Canvas/LevelSelection";

// Owns the engine through a pointer so that a test can swap in a fresh one, with fresh saved
// values, between cases.
class LevelSelectionTest : public ::testing::Test {
protected:
    std::unique_ptr<TestEngine> t = std::make_unique<TestEngine>();

    // Opens the menu and switches the level screen on, with these saved values.
    levelManager1& OpenScreen(int equipped = 0, std::vector<int> unlocked = {}) {
        // The saves must be in place before the menu starts and the screen is enabled, because the
        // tests expect its first state to reflect them.
        t->prefs().SetInt(SaveKeys::Privacy, 1);
        // Vehicle 0 is not written at all, so the default call also covers a store without an
        // equipped vehicle.
        if (equipped != 0) t->prefs().SetInt(SaveKeys::EquipedItem, equipped);
        // Indexes count from 0: index 4 opens the button of level 5.
        for (int index : unlocked) t->prefs().SetInt(SaveKeys::LevelUnlock(0, index), 1);
        t->Start("MainMenu");
        t->Frames(1);
        MainMenuController::instance->MainToLS();
        return *t->Get<levelManager1>(kScreen);
    }
    Transform& Strip() { return *t->Obj(std::string(kScreen) + "/Window/Strip")->transform(); }
    Button& LevelButton(int number) {
        return *t->Get<Button>(std::string(kScreen) + "/Window/Strip/Level" + std::to_string(number));
    }
    // Goes through the UI system rather than calling the handler, so a hidden or disabled button
    // is refused as it would be for a player.
    ClickResult Press(Button& b) { return t->engine().GetService<UISystem>()->Click(&b); }
    // Pages the strip with its arrows, as a player would, until the level's button is in view.
    void BringIntoView(int level) {
        UISystem& ui = *t->engine().GetService<UISystem>();
        // Six moves at most, so a button that never comes into view ends the loop instead of
        // hanging the test. Any result other than Hidden also ends it, including a button that is
        // in view but locked.
        for (int i = 0; i < 6 && ui.CanClick(&LevelButton(level)) == ClickResult::Hidden; ++i) {
            // A button left of the screen's middle needs the strip to move right, which is what
            // the backward arrow does.
            const bool left = ui.RectOf(*LevelButton(level).gameObject())->center().x < ui.ScreenSize().x / 2;
            ASSERT_EQ(
                Press(*t->Get<Button>(std::string(kScreen) + (left ? "/BackwardButton" : "/ForwardButton"))),
                ClickResult::Clicked);
            // Longer than one move takes; a press made while the strip is still moving would be
            // ignored and waste a try.
            t->Seconds(1.1);
        }
    }
    bool PanelShown() { return t->Obj(std::string(kScreen) + "/VehiclePanel")->activeSelf(); }
};

TEST_F(LevelSelectionTest, AFreshStoreOffersOnlyLevelOneAndScrollsToTheFirstVehiclesPage) {
    LogCapture log;
    levelManager1& screen = OpenScreen();
    // Nothing was saved for level 1, so the screen itself must have stored this unlock.
    EXPECT_EQ(t->prefs().GetInt(SaveKeys::LevelUnlock(0, 0)), 1);
    for (int n = 1; n <= 18; ++n) EXPECT_EQ(LevelButton(n).interactable, n == 1) << "level " << n;
    EXPECT_FALSE(screen.NextBtn->interactable);
    EXPECT_TRUE(log.Contains("equiped ==0"));
    // The position is only final once the move begun on enabling has landed.
    t->Seconds(1.1);
    EXPECT_FLOAT_EQ(Strip().localPosition().x, screen.PersuitsValues[0]);
    EXPECT_FLOAT_EQ(Strip().localPosition().y, -33.4f);
    EXPECT_EQ(Press(LevelButton(1)), ClickResult::Clicked);
    // Level 2 is in view but locked, which gives NotPressable; a button out of view gives Hidden
    // instead.
    EXPECT_EQ(Press(LevelButton(2)), ClickResult::NotPressable);
}

TEST_F(LevelSelectionTest, UnlockedLevelsArePressableAndTheStripShowsTheEquippedVehiclesPage) {
    levelManager1& screen = OpenScreen(1, {1, 2, 3, 4});
    // Indexes 1 to 4 were saved and the screen adds index 0, so buttons 1 to 5 are open.
    for (int n = 1; n <= 18; ++n) EXPECT_EQ(LevelButton(n).interactable, n <= 5) << "level " << n;
    t->Seconds(1.1);
    EXPECT_FLOAT_EQ(Strip().localPosition().x, screen.PersuitsValues[1]);
    // The buttons are drawn where the strip is: vehicle 1's levels are in view, level 1 is not.
    EXPECT_EQ(Press(LevelButton(5)), ClickResult::Clicked);
    EXPECT_EQ(Press(LevelButton(1)), ClickResult::Hidden);
}

TEST_F(LevelSelectionTest, AnEquippedIndexPastTheTableUsesTheLastPageWithALogLine) {
    LogCapture log;
    // Index 7 has no entry in PersuitsValues, so the screen must fall back to the last entry
    // rather than read past the end.
    levelManager1& screen = OpenScreen(7);
    t->Seconds(1.1);
    EXPECT_FLOAT_EQ(Strip().localPosition().x, screen.PersuitsValues.back());
    EXPECT_TRUE(log.Contains("equipped item 7 has no strip position"));
    EXPECT_TRUE(log.Contains("equiped ==7"));
}

TEST_F(LevelSelectionTest, PressingALevelSavesItAtOnceAndHighlightsOnlyItsButton) {
    levelManager1& screen = OpenScreen(0, {1, 2});
    ASSERT_EQ(Press(LevelButton(2)), ClickResult::Clicked);
    EXPECT_EQ(t->prefs().GetInt(SaveKeys::LevelNumber), 2);
    for (int n = 1; n <= 18; ++n) {
        // The highlight is found by position, as child 0 of the button; reordering the children in
        // the scene breaks this lookup.
        GameObject* highlight = LevelButton(n).transform()->GetChild(0)->gameObject();
        EXPECT_EQ(highlight->GetComponent<Animator>()->enabled(), n == 2) << "level " << n;
        // The fill is the same on the chosen button and on the others; only the enabled animator
        // sets the choice apart.
        EXPECT_FLOAT_EQ(highlight->GetComponent<Image>()->fillAmount(), 0.15f) << "level " << n;
    }
    EXPECT_TRUE(screen.NextBtn->interactable);
    EXPECT_TRUE(screen.NextBtn->GetComponent<flasher>()->enabled());

    // Leaving without playing keeps the choice; coming back asks for a level again.
    MainMenuController::instance->LSToMain();
    // The saved number survives leaving, yet the play button is locked again on return: the button
    // follows a press made during this visit, not the stored value.
    EXPECT_EQ(t->prefs().GetInt(SaveKeys::LevelNumber), 2);
    MainMenuController::instance->MainToLS();
    EXPECT_FALSE(screen.NextBtn->interactable);
}

// Vehicle k may enter levels 1 to 3 × (k + 1); any other index enters none.
TEST(LevelGateTest, EachVehicleEntersItsLevelsAndNoMore) {
    // Runs one step past both ends, since only 0 to 5 are vehicles. Vehicle 1 gets 3 * (1 + 1) =
    // 6, so level 6 passes and level 7 does not.
    for (int vehicle = -1; vehicle <= 6; ++vehicle)
        for (int level = 1; level <= 18; ++level) {
            const bool expected = vehicle >= 0 && vehicle <= 5 && level <= 3 * (vehicle + 1);
            EXPECT_EQ(levelManager1::VehicleMayEnter(vehicle, level), expected)
                << "vehicle " << vehicle << " level " << level;
        }
}

TEST_F(LevelSelectionTest, ThePlayButtonLoadsTheLevelOnlyWithAVehicleThatMayEnterIt) {
    struct Case {
        int vehicle, level;
        bool loads;
    };
    // Vehicle 0 stops at level 3, so 4 is refused and 3 loads; vehicle 1 reaches 6, so 4 loads.
    // Vehicle 6 is outside the range and is refused even level 1.
    for (Case c : {Case{0, 4, false}, Case{1, 4, true}, Case{0, 3, true}, Case{5, 18, true}, Case{5, 1, true},
                   Case{6, 1, false}}) {
        t = std::make_unique<TestEngine>();
        std::vector<int> unlocked;
        // For level 4 this unlocks indexes 1, 2 and 3, the last being button 4. Index 0 is left to
        // the screen.
        for (int i = 1; i < c.level; ++i) unlocked.push_back(i);
        OpenScreen(c.vehicle, unlocked);
        t->Seconds(1.1);
        BringIntoView(c.level);
        ASSERT_EQ(Press(LevelButton(c.level)), ClickResult::Clicked) << c.vehicle << "/" << c.level;
        // The press counts as Clicked even when the vehicle is refused: the gate acts after the
        // click and shows the panel, it does not disable the button.
        ASSERT_EQ(Press(*t->Get<Button>(std::string(kScreen) + "/PlayButton")), ClickResult::Clicked);
        t->Frames(1);
        EXPECT_EQ(t->engine().ActiveScene(), c.loads ? "GamePlay" : "MainMenu")
            << c.vehicle << "/" << c.level;
        if (!c.loads) {
            EXPECT_TRUE(PanelShown());
            ASSERT_EQ(Press(*t->Get<Button>(std::string(kScreen) + "/VehiclePanel/CloseButton")),
                      ClickResult::Clicked);
            EXPECT_FALSE(PanelShown());
        }
    }
}

TEST_F(LevelSelectionTest, VehicleFiveLoadsEveryLevel) {
    for (int level = 1; level <= 18; ++level) {
        t = std::make_unique<TestEngine>();
        levelManager1& screen = OpenScreen(5);
        // Called directly, past the buttons, because only level 1 is unlocked here and the vehicle
        // rule is what is being tested.
        screen.levelSetting(level);
        screen.Next();
        t->Frames(1);
        EXPECT_EQ(t->engine().ActiveScene(), "GamePlay") << "level " << level;
    }
}

TEST_F(LevelSelectionTest, APagingMoveBlocksPagingUntilItLands) {
    levelManager1& screen = OpenScreen();
    t->Seconds(1.1);
    const float start = Strip().localPosition().x;
    Button& forward = *t->Get<Button>(std::string(kScreen) + "/ForwardButton");
    ASSERT_EQ(Press(forward), ClickResult::Clicked);
    // The UI accepts this second click; it is the screen that drops it while its flag is set.
    ASSERT_EQ(Press(forward), ClickResult::Clicked);
    EXPECT_TRUE(screen.IsTweeining);
    t->Seconds(0.5);
    ASSERT_EQ(Press(forward), ClickResult::Clicked);  // still moving: ignored
    // Together with the 0.5 seconds above this makes 1.1 since the first press. Had the third
    // press restarted the move, it would still be running now.
    t->Seconds(0.6);
    EXPECT_FALSE(screen.IsTweeining);
    EXPECT_FLOAT_EQ(Strip().localPosition().x, start - 600.0f) << "one page, not two or three";

    ASSERT_EQ(Press(forward), ClickResult::Clicked);
    t->Seconds(1.1);
    EXPECT_FLOAT_EQ(Strip().localPosition().x, start - 1200.0f) << "the next press after landing moves again";
    ASSERT_EQ(Press(*t->Get<Button>(std::string(kScreen) + "/BackwardButton")), ClickResult::Clicked);
    t->Seconds(1.1);
    EXPECT_FLOAT_EQ(Strip().localPosition().x, start - 600.0f);
}

TEST_F(LevelSelectionTest, TheStripStopsPagingPastItsLimits) {
    struct Case {
        float x;
        bool forward;
        float landsAt;
    };
    // The limit is compared with the position before the move, not with the landing place: at
    // -1600 nothing happens, while -1599 still moves a whole page, to -2199. The other side works
    // alike around 1650.
    for (Case c : {Case{-1600.0f, true, -1600.0f}, Case{-1599.0f, true, -2199.0f},
                   Case{1650.0f, false, 1650.0f}, Case{1649.0f, false, 2249.0f}}) {
        t = std::make_unique<TestEngine>();
        levelManager1& screen = OpenScreen();
        t->Seconds(1.1);
        // Placed by hand only after the enabling move has landed, as a running move would
        // overwrite it.
        Strip().SetLocalPosition({c.x, Strip().localPosition().y, Strip().localPosition().z});
        if (c.forward)
            screen.ForwardBtn(600.0f);
        else
            screen.BackwardBtn(600.0f);
        // Equal start and landing values mark the cases where no move may begin.
        EXPECT_EQ(screen.IsTweeining, c.x != c.landsAt) << c.x;
        t->Seconds(1.1);
        EXPECT_FLOAT_EQ(Strip().localPosition().x, c.landsAt) << c.x;
    }
}

TEST_F(LevelSelectionTest, TheEnableMoveDoesNotBlockPaging) {
    levelManager1& screen = OpenScreen(2);
    // Two frames are enough for the enabling move to start and far too few for it to end.
    t->Frames(2);
    ASSERT_TRUE(Tween::IsTweening(&Strip()));
    // The flag covers paging moves alone, so it stays false although the strip is being tweened.
    EXPECT_FALSE(screen.IsTweeining);
    screen.ForwardBtn(600.0f);
    EXPECT_TRUE(screen.IsTweeining) << "a paging press during the enable move starts a second move";
    t->Seconds(1.2);
    EXPECT_FALSE(screen.IsTweeining);
}

}  // namespace

TEST_F(LevelSelectionTest, EachCardShowsItsLockAndTheBestStarsAndTheDotsFollowThePage) {
    t->prefs().SetInt(SaveKeys::LevelStars(0, 0), 3);
    t->prefs().SetInt(SaveKeys::LevelStars(0, 1), 1);
    levelManager1& screen = OpenScreen(0, {1, 2});
    const std::string strip = std::string(kScreen) + "/Window/Strip/Level";
    // Counts the stars drawn in the earned colour, so the result is what the card shows rather
    // than what was saved.
    auto lit = [&](int level) {
        int stars = 0;
        for (int k = 1; k <= 3; ++k)
            stars +=
                t->Get<Image>(strip + std::to_string(level) + "/Stars/Star" + std::to_string(k))->color ==
                        screen.starColor
                    ? 1
                    : 0;
        return stars;
    };
    const struct {
        int level;
        bool locked;
        int stars;
    } cards[] = {{1, false, 3}, {2, false, 1}, {3, false, 0}, {4, true, 0}, {18, true, 0}};
    // Levels 3 and 4 sit on either side of the lock boundary: 3 is open without stars, 4 is the
    // first locked one.
    for (const auto& c : cards) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(t->Obj(strip + std::to_string(c.level) + "/Lock")->activeSelf(), c.locked);
        EXPECT_EQ(lit(c.level), c.stars);
    }
    t->Seconds(1.1);
    auto shownDot = [&] {
        // Stays -1 when no dot is lit, so a missing dot fails the comparison with 0 or 1; the
        // check inside the loop catches a second lit dot.
        int shown = -1;
        for (size_t i = 0; i < screen.pageDots.size(); ++i)
            if (screen.pageDots[i]->color == screen.shownDotColor) {
                EXPECT_EQ(shown, -1) << "one dot lit";
                shown = static_cast<int>(i);
            }
        return shown;
    };
    // The dots stand for pages, so there must be exactly one for each strip position.
    ASSERT_EQ(screen.pageDots.size(), screen.PersuitsValues.size());
    EXPECT_EQ(shownDot(), 0);
    ASSERT_EQ(Press(*t->Get<Button>(std::string(kScreen) + "/ForwardButton")), ClickResult::Clicked);
    t->Seconds(1.1);
    EXPECT_EQ(shownDot(), 1);
}
