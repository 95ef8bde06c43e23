// The main menu on the shipped scene: first-run privacy consent, the panel switches of
// its buttons with their click sounds, the back key, the store after a level's garage
// exit and the way into a level.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "ads/AdsManager.h"
#include "core/AudioSource.h"
#include "core/IAppServices.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/TypeRegistry.h"
#include "core/UI.h"
#include "core/UISystem.h"
#include "level/gameManager.h"
#include "progress/MainMenuController.h"
#include "saved/SaveKeys.h"
#include "support/TestEngine.h"

namespace {

// Drives the main menu through its buttons, its named operations and the back key, then checks
// which panels are shown, what is saved and which scene is active. MainMenuTest keeps one
// replaceable engine, while MenuRunsTest starts several engines in turn over one save directory to
// see what outlives a restart. Saved values and settings have to be in place before the menu
// starts, because the start step decides from them whether the consent panel or the store comes
// up. Input and scene changes take effect only as frames are stepped.
class MainMenuTest : public ::testing::Test {
protected:
    // Held by pointer so that a test looping over cases can swap in a new engine for each one.
    std::unique_ptr<TestEngine> t = std::make_unique<TestEngine>();

    // One frame lets the controller run its start step. A failed assertion here returns only from
    // this helper, so the calling test carries on.
    void OpenMenu() {
        t->Start("MainMenu");
        t->Frames(1);
        ASSERT_TRUE(MainMenuController::instance);
    }
    MainMenuController& Menu() { return *MainMenuController::instance; }
    // Reads the object's own flag, so a panel under a hidden parent still counts as shown. A
    // missing path records a failure and then counts as hidden.
    bool Shown(const std::string& path) {
        GameObject* go = t->Obj(path);
        EXPECT_NE(go, nullptr) << path;
        return go && go->activeSelf();
    }
    // Presses the button at a path the way a player does: shown, pressable, on top.
    void Press(const std::string& path) {
        Button* b = t->Get<Button>(path);
        ASSERT_NE(b, nullptr) << path;
        ASSERT_EQ(t->engine().GetService<UISystem>()->Click(b), ClickResult::Clicked) << path;
    }
    // The key keeps this state over the following frames until it is set again, which is how the
    // tests hold it down.
    void HoldBack(bool down) { t->input().SetKey(Key::Escape, down); }
};

// A run on a save file of its own, so that a restart sees what the last run saved.
class MenuRunsTest : public ::testing::Test {
protected:
    // The test's name is part of the directory, so tests in this fixture do not share saves.
    // Clearing it first removes what an aborted run may have left behind, and a directory that
    // does not exist is no error.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("menu-runs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Each call starts a new engine on the same save directory. Callers let the previous engine go
    // out of scope first, so that two engines never hold the same save at once.
    std::unique_ptr<TestEngine> Run() {
        EngineOptions o;
        o.dataDir = dir_.string();
        auto run = std::make_unique<TestEngine>(o);
        run->Start("MainMenu");
        run->Frames(1);
        return run;
    }
    static bool Shown(TestEngine& run, const char* path) { return run.Obj(path)->activeSelf(); }
    std::filesystem::path dir_;
};

TEST_F(MenuRunsTest, TheFirstRunAsksForConsentUntilItIsAcceptedAndDecliningSavesNothing) {
    {
        auto run = Run();
        EXPECT_TRUE(Shown(*run, "/Overlay/PrivacyPanel"));
        EXPECT_FALSE(Shown(*run, "/Canvas/Effects"));
        EXPECT_TRUE(Shown(*run, "/Canvas/Menu"));
        ASSERT_EQ(run->engine().GetService<UISystem>()->Click(
                      run->Get<Button>("/Overlay/PrivacyPanel/DeclineButton")),
                  ClickResult::Clicked);
        EXPECT_FALSE(Shown(*run, "/Overlay/PrivacyPanel"));
        EXPECT_TRUE(Shown(*run, "/Canvas/Effects"));
        // Asks for the key itself, because reading a missing value also gives 0 and could not be
        // told from a stored refusal.
        EXPECT_FALSE(run->prefs().HasKey(SaveKeys::Privacy)) << "declining writes nothing";
    }
    {
        auto run = Run();
        EXPECT_TRUE(Shown(*run, "/Overlay/PrivacyPanel")) << "so the next run asks again";
        ASSERT_EQ(run->engine().GetService<UISystem>()->Click(
                      run->Get<Button>("/Overlay/PrivacyPanel/AcceptButton")),
                  ClickResult::Clicked);
        EXPECT_FALSE(Shown(*run, "/Overlay/PrivacyPanel"));
        EXPECT_TRUE(Shown(*run, "/Canvas/Effects"));
        EXPECT_EQ(run->prefs().GetInt(SaveKeys::Privacy), 1);
        run->Frames(1);  // the store commits at the end of the frame
    }
    // The third run reads only what the second one committed, so it proves that the acceptance
    // reached the disk.
    auto later = Run();
    EXPECT_FALSE(Shown(*later, "/Overlay/PrivacyPanel")) << "a restart opens straight into the menu";
    EXPECT_TRUE(Shown(*later, "/Canvas/Effects"));
    EXPECT_TRUE(Shown(*later, "/Canvas/Menu"));
}

TEST_F(MainMenuTest, OpeningThePolicyPageCountsAsAcceptance) {
    OpenMenu();
    Press("/Overlay/PrivacyPanel/OpenPageButton");
    // The app service records the request in a list, which lets the test see the address without a
    // browser.
    const auto& events = t->engine().App()->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, AppEvent::Kind::OpenUrl);
    EXPECT_EQ(events[0].detail, Settings::Of(t->engine()).MenuPrivacyPolicyURL());
    // Checks the page name on its own, since comparing with the setting alone would also pass for
    // an empty address.
    EXPECT_NE(events[0].detail.find("/privacy-policy.html"), std::string::npos);
    EXPECT_EQ(t->prefs().GetInt(SaveKeys::Privacy), 1);
    EXPECT_FALSE(Shown("/Overlay/PrivacyPanel"));
    EXPECT_TRUE(Shown("/Canvas/Effects"));
    EXPECT_FALSE(Menu().Isprivacy);
}

TEST_F(MainMenuTest, APolicyPageThatCannotBeOpenedRecordsNoConsent) {
    // Replaces the address before the menu opens with one that the open step turns down.
    Settings::Of(t->engine()).Set<SettingId::MenuPrivacyPolicyURL>("file:///privacy-policy.html");
    OpenMenu();
    // Capturing starts before the press, so that the message written during the click is caught.
    LogCapture log;
    Press("/Overlay/PrivacyPanel/OpenPageButton");
    EXPECT_FALSE(t->prefs().HasKey(SaveKeys::Privacy));
    EXPECT_TRUE(Shown("/Overlay/PrivacyPanel")) << "the player can still accept or decline";
    EXPECT_TRUE(log.Contains("consent is not recorded"));
}

// Each button operation with whether it clicks and what it leaves shown.
TEST_F(MainMenuTest, EveryOperationSwitchesItsPanelsAndPlaysTheClickWhereItShould) {
    // The list names only the panels a case cares about; a panel left out is not checked.
    struct Case {
        const char* op;
        bool click;
        std::vector<std::pair<const char*, bool>> after;
    };
    // Similar operations differ in small ways that the rows pin down. For example, mainToLevesNext
    // and MainToLS both swap the menu for the level selection, but the first clicks and keeps the
    // effects, while the second is silent and hides them.
    const std::vector<Case> cases = {
        {"mainToLevesNext",
         true,
         {{"/Canvas/Menu", false}, {"/Canvas/LevelSelection", true}, {"/Canvas/Effects", true}}},
        {"LevelsToModeBack", true, {{"/Canvas/ModeSelection", true}, {"/Canvas/LevelSelection", false}}},
        {"mainToPrivacyNext", true, {{"/Canvas/Effects", false}, {"/Overlay/PrivacyPanel", true}}},
        {"PrivacyToMainBack",
         true,
         {{"/Canvas/Effects", true}, {"/Canvas/Menu", true}, {"/Overlay/PrivacyPanel", false}}},
        {"PolicyDecline",
         true,
         {{"/Canvas/Effects", true}, {"/Canvas/Menu", true}, {"/Overlay/PrivacyPanel", false}}},
        {"PolicyAccept", false, {{"/Canvas/Effects", true}, {"/Overlay/PrivacyPanel", false}}},
        {"StoreToMain",
         true,
         {{"/Canvas/Store", false}, {"/Garage", false}, {"/Canvas/Menu", true}, {"/Canvas/Effects", true}}},
        {"MainToLS",
         false,
         {{"/Canvas/LevelSelection", true}, {"/Canvas/Menu", false}, {"/Canvas/Effects", false}}},
        {"MainToGarage",
         false,
         {{"/Canvas/Store", true}, {"/Garage", true}, {"/Canvas/Menu", false}, {"/Canvas/Effects", false}}},
        {"LSToMain",
         false,
         {{"/Canvas/LevelSelection", false}, {"/Canvas/Menu", true}, {"/Canvas/Effects", true}}},
        {"ExitNo", false, {{"/Overlay/ExitPanel", false}}},
        {"buttonClick", true, {}},
    };
    // A new engine for each row puts panels and sound back to the scene's own state, so no row
    // depends on the one before it.
    for (const Case& c : cases) {
        t = std::make_unique<TestEngine>();
        // With consent stored, the start step does not raise the privacy panel, which would hide
        // the effects before the operation runs.
        t->prefs().SetInt(SaveKeys::Privacy, 1);
        OpenMenu();
        AudioSource* click = t->Get<AudioSource>("/MainMenu/Controller");
        // The source has to be silent beforehand, or a playing source would prove nothing about
        // the operation.
        ASSERT_FALSE(click->isPlaying());
        const TypeInfo* type = MainMenuController::instance->Type();
        // Looks the operation up by name, the way button bindings in a scene refer to it, so a
        // renamed or unregistered operation fails here.
        ASSERT_NE(type->FindOp(c.op), nullptr) << c.op;
        type->FindOp(c.op)->call(MainMenuController::instance.Get(), Json());
        EXPECT_EQ(click->isPlaying(), c.click) << c.op;
        // The buttonClick row has an empty list, so only its sound is checked.
        for (auto [path, shown] : c.after) EXPECT_EQ(Shown(path), shown) << c.op << " " << path;
    }
}

TEST_F(MainMenuTest, HoldingTheBackKeyOpensTheExitPanelOnceUntilExitNo) {
    OpenMenu();  // first run: the start step's privacy panel does not hold the key back
    HoldBack(true);
    t->Frames(1);
    EXPECT_TRUE(Shown("/Overlay/ExitPanel"));
    EXPECT_TRUE(Menu().isback);
    // Hides the panel behind the controller's back. Since isback stays set, five more frames with
    // the key down must not open it again.
    t->Obj("/Overlay/ExitPanel")->SetActive(false);
    t->Frames(5);
    EXPECT_FALSE(Shown("/Overlay/ExitPanel")) << "the held key acts once";

    // ExitNo clears isback, and with the key still down the next frame counts as a new press.
    Menu().ExitNo();
    t->Frames(1);
    EXPECT_TRUE(Shown("/Overlay/ExitPanel")) << "after ExitNo the still-held key opens it again";
    Press("/Overlay/ExitPanel/NoButton");
    // The key is released before another frame runs; otherwise the panel just closed by the button
    // would open again.
    HoldBack(false);
    t->Frames(2);
    EXPECT_FALSE(Shown("/Overlay/ExitPanel"));
    EXPECT_FALSE(Menu().isback);

    // Leaving a privacy panel opened from the menu without accepting keeps the key from acting.
    Menu().mainToPrivacyNext();
    // Goes back without accepting, unlike the earlier steps of this test, and this is the
    // condition that blocks the key below.
    Menu().PrivacyToMainBack();
    HoldBack(true);
    t->Frames(3);
    EXPECT_FALSE(Shown("/Overlay/ExitPanel"));
}

TEST_F(MainMenuTest, ExitYesQuits) {
    OpenMenu();
    HoldBack(true);
    t->Frames(1);
    Press("/Overlay/ExitPanel/YesButton");
    // Quitting is only recorded as a request, so the test process goes on and can check it.
    EXPECT_TRUE(t->engine().App()->QuitRequested());
}

TEST_F(MainMenuTest, ASecondControllerRemovesItsOwnObject) {
    OpenMenu();
    MainMenuController* first = MainMenuController::instance.Get();
    Ref<GameObject> copy = t->engine().CreateGameObject("Copy");
    // The second controller removes its object within this call, so the reference is already empty
    // before any frame runs.
    copy->AddComponent<MainMenuController>();
    EXPECT_FALSE(copy) << "removed on creation";
    t->Frames(1);
    // Removing the copy must not clear or replace the shared instance, which is checked after a
    // frame in case the removal finishes late.
    EXPECT_EQ(MainMenuController::instance.Get(), first);
}

// The level's go-to-garage exit: the next menu start opens the store, and going back
// to the menu from there keeps the effects hidden.
TEST_F(MainMenuTest, TheGarageExitOfALevelOpensTheStore) {
    t->prefs().SetInt(SaveKeys::Privacy, 1);
    t->prefs().SetInt(SaveKeys::LevelNumber, 1);
    // Starts in the level and not in the menu, so the request for the store has to travel across a
    // scene change.
    t->Start("GamePlay");
    t->Frames(1);
    ASSERT_TRUE(gameManager::instance);
    gameManager::instance->GoingToGarag();
    // The scene change is not immediate; these frames let the menu load and run its start step.
    t->Frames(2);
    ASSERT_EQ(t->engine().ActiveScene(), "MainMenu");
    EXPECT_TRUE(Shown("/Canvas/Store"));
    EXPECT_TRUE(Shown("/Garage"));
    EXPECT_FALSE(Shown("/Canvas/Menu"));
    EXPECT_FALSE(Shown("/Canvas/Effects"));

    // A press only counts on a button that is on top, so it has to wait until nothing covers the
    // store.
    t->Seconds(1.0);  // the loading screen comes down
    Press("/Canvas/Store/BackButton");
    EXPECT_TRUE(Shown("/Canvas/Menu"));
    EXPECT_FALSE(Shown("/Canvas/Store"));
    // This differs from StoreToMain in the table above, which brings the effects back.
    EXPECT_FALSE(Shown("/Canvas/Effects"));

    // Every later menu start in this run opens the store again.
    t->Start("MainMenu");
    t->Frames(1);
    EXPECT_TRUE(Shown("/Canvas/Store"));
}

TEST_F(MainMenuTest, TheModeScreensWayIntoALevelAsksForTheLoadingAdOnlyWithAnAdController) {
    // Both runs must reach the level; only the run with an ad controller can also be asked about
    // the placement.
    for (bool ads : {false, true}) {
        t = std::make_unique<TestEngine>();
        t->prefs().SetInt(SaveKeys::Privacy, 1);
        t->prefs().SetInt(SaveKeys::LevelNumber, 1);
        OpenMenu();
        // The menu scene may carry the ads objects itself: take them away for the run without.
        if (!ads && AdsManager::instance) t->engine().Destroy(AdsManager::instance->gameObject());
        if (ads && !AdsManager::instance) t->engine().CreateGameObject("Ads")->AddComponent<AdsManager>();
        // A pause before the network is up sets IsOnce; the Loading placement clears it.
        const FieldInfo* isOnce = TypeRegistry::Find("AdsManager")->FindField("IsOnce");
        // Puts the flag up first, so that finding it down later can only come from the career
        // button's way into the level.
        if (ads) AdsManager::instance->PauseAds();
        Menu().MainToLS();
        // These two steps bring up the mode selection, where the career button can be pressed.
        Menu().LevelsToModeBack();
        Press("/Canvas/ModeSelection/Panel/CareerButton");
        if (ads) {
            // Read before the next frame, because that frame changes the scene.
            EXPECT_FALSE(isOnce->dump(AdsManager::instance.Get()).get<bool>()) << "the Loading placement ran";
        }
        t->Frames(1);
        EXPECT_EQ(t->engine().ActiveScene(), "GamePlay") << "ads " << ads;
    }
}

// Every operation a player reaches by a button in the shipped menu has a button bound to it.
TEST_F(MainMenuTest, TheShippedMenuBindsEveryButtonOperation) {
    OpenMenu();
    // A set, because several buttons may be bound to the same operation.
    std::set<std::string> bound;
    // The walk has to reach inactive objects too, since panels such as the exit panel are hidden
    // at this point. Returning false keeps it going to the end.
    t->engine().WalkHierarchy([&](GameObject* go) {
        if (auto* b = go->GetComponent<Button>())
            for (const CallBinding& call : b->onClick.bindings)
                bound.insert(call.typeName + "." + call.operation);
        return false;
    });
    // This is the least the scene must offer; further bindings do not fail the test.
    for (const char* op : {"MainMenuController.OpenPrivacyUrl",
                           "MainMenuController.PolicyAccept",
                           "MainMenuController.PolicyDecline",
                           "MainMenuController.mainToLevesNext",
                           "MainMenuController.LevelsToModeBack",
                           "MainMenuController.mainToPrivacyNext",
                           "MainMenuController.PrivacyToMainBack",
                           "MainMenuController.StoreToMain",
                           "MainMenuController.MainToLS",
                           "MainMenuController.MainToGarage",
                           "MainMenuController.LSToMain",
                           "MainMenuController.levelsToGamePlay",
                           "MainMenuController.ExitYes",
                           "MainMenuController.ExitNo",
                           "levelManager1.levelSetting",
                           "levelManager1.Next",
                           "levelManager1.Cross",
                           "levelManager1.ForwardBtn",
                           "levelManager1.BackwardBtn",
                           "StoreManager.Next",
                           "StoreManager.Previous",
                           "StoreManager.Buy",
                           "StoreManager.Yes",
                           "StoreManager.No",
                           "StoreManager.Select",
                           "StoreManager.OKButton",
                           "StoreManager.WatchVideo"})
        EXPECT_TRUE(bound.count(op)) << op << " has no button";
}

}  // namespace
