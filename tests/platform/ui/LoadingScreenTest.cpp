// The loading-screen loader: the named scene replaces the old one at the end of the
// frame that asked, the screen stays up over it with rising progress, and a scene that
// does not load leaves the player where they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/Audio.h"
#include "core/Log.h"
#include "core/UI.h"
#include "core/UISystem.h"
#include "level/gameManager.h"
#include "platform/ui/LoadingScreenLoader.h"
#include "saved/SaveKeys.h"
#include "support/TestEngine.h"

namespace {

// The menu's play button asks the loader for a scene; the loader sits on a panel that
// the menu hides as soon as it has asked. The old scene counts its own frames.
const char* kFrom = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Menu", "children": [
      {"name": "Loader", "components": [{"type": "LoadingScreenLoader", "loadingScreen": "/Canvas/Loading",
                                         "progressBar": "/Canvas/Loading/Bar", "minimumShowTime": 0.5}]},
      {"name": "Play", "components": [{"type": "RectPlacement", "size": [200, 80]}, {"type": "Image"},
        {"type": "Button", "onClick": [
          {"target": "/Canvas/Menu/Loader", "type": "LoadingScreenLoader", "op": "LoadScene", "arg": "To"}]}]}]},
    {"name": "Loading", "active": false, "children": [
      {"name": "Bar", "components": [{"type": "Image", "fillAmount": 0.3}]}]}]}
]})";
const char* kTo = R"({"objects": [{"name": "Level", "components": [{"type": "Canvas"}], "children": [
  {"name": "Go", "components": [{"type": "RectPlacement", "size": [200, 80]}, {"type": "Image"},
                                {"type": "Button"}]}]}]})";

class LoadingScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("loading-screen-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_ / "scenes");
        std::ofstream(dir_ / "scenes" / "From.json") << kFrom;
        std::ofstream(dir_ / "scenes" / "To.json") << kTo;
        std::ofstream(dir_ / "build.json") << R"({"scenes": ["From", "To"]})";
        EngineOptions o = TestEngine::MemoryOptions();
        o.assetsDir = dir_.string();
        t_ = std::make_unique<TestEngine>(o);
        ASSERT_EQ(t_->engine().LoadSceneNow("From"), "");
        t_->Frames(1);
        screen_ = t_->Obj("/Canvas/Loading");
        bar_ = t_->Get<Image>("/Canvas/Loading/Bar");
        // What the screen shows at each frame's draw.
        t_->engine().AddPhaseHook(FramePhase::Render, [this] {
            frames_.push_back({t_->engine().ActiveScene(), screen_ && screen_->activeInHierarchy(),
                               bar_ ? bar_->fillAmount() : -1.0f});
        });
    }
    void TearDown() override {
        t_.reset();
        std::filesystem::remove_all(dir_);
    }
    LoadingScreenLoader* Loader() { return t_->Get<LoadingScreenLoader>("/Canvas/Menu/Loader"); }
    // Presses the play button inside a frame, the way a player's tap arrives.
    void PressPlayDuringNextFrame() {
        auto once = std::make_shared<bool>(false);
        t_->engine().AddPhaseHook(FramePhase::Update, [this, once] {
            if (*once) return;
            *once = true;
            EXPECT_EQ(t_->engine().GetService<UISystem>()->Click(t_->Get<Button>("/Canvas/Menu/Play")),
                      ClickResult::Clicked);
            t_->Obj("/Canvas/Menu")->SetActive(false);
            Loader()->LoadScene("From");  // a second request while one is under way is ignored
            EXPECT_TRUE(screen_->activeSelf()) << "the screen shows at once";
        });
    }

    struct Seen {
        std::string scene;
        bool screenShown;
        float progress;
    };
    std::filesystem::path dir_;
    std::unique_ptr<TestEngine> t_;
    Ref<GameObject> screen_;
    Ref<Image> bar_;
    std::vector<Seen> frames_;
};

TEST_F(LoadingScreenTest, TheNewSceneComesInAtTheEndOfTheAskingFrameUnderTheRisingScreen) {
    TestEngine& t = *t_;
    t.engine().Clock().SetTimeScale(0.0f);  // asked from a paused game: real time still runs
    PressPlayDuringNextFrame();
    t.Frames(1);
    ASSERT_EQ(t.engine().ActiveScene(), "To") << "no frame of the old scene runs after the one that asked";
    ASSERT_EQ(frames_.size(), 1u);
    EXPECT_EQ(frames_[0].scene, "From");
    EXPECT_TRUE(frames_[0].screenShown);

    // The screen came along and covers the new scene until its time is up.
    ASSERT_TRUE(screen_) << "the screen outlives the old scene while it shows";
    EXPECT_EQ(t.engine().GetService<UISystem>()->CanClick(t.Get<Button>("/Level/Go")), ClickResult::Covered);
    t.Seconds(0.6);
    float last = 0.0f;
    size_t shownInNew = 0;
    for (const Seen& s : frames_) {
        if (s.scene != "To" || !s.screenShown) continue;
        ++shownInNew;
        EXPECT_GE(s.progress, last);
        last = s.progress;
    }
    EXPECT_GE(shownInNew, 27u) << "about half a second at 60 frames a second";
    EXPECT_FALSE(screen_) << "the screen goes once its time is up";
    EXPECT_FLOAT_EQ(last, 1.0f);
    EXPECT_EQ(t.engine().GetService<UISystem>()->CanClick(t.Get<Button>("/Level/Go")), ClickResult::Clicked);
    ASSERT_EQ(t.engine().Roots().size(), 1u) << "and the loader's own keeper with it";
    EXPECT_EQ(t.engine().Roots()[0]->name, "Level");
}

TEST_F(LoadingScreenTest, ASceneThatDoesNotLoadLeavesThePlayerWhereTheyWere) {
    TestEngine& t = *t_;
    LogCapture log;
    Loader()->LoadScene("Nowhere");
    EXPECT_TRUE(Loader()->isLoading());
    t.Seconds(1.0);
    EXPECT_EQ(t.engine().ActiveScene(), "From");
    EXPECT_TRUE(log.Contains("'Nowhere' did not load"));
    ASSERT_EQ(t.Obj("/Canvas/Loading"), screen_.Get()) << "the screen is back in its scene";
    EXPECT_FALSE(screen_->activeSelf()) << "and does not stay up forever";
    EXPECT_FALSE(Loader()->isLoading());
    EXPECT_FLOAT_EQ(Loader()->progress(), 1.0f);
    EXPECT_EQ(t.engine().Roots().size(), 1u) << "no keeper left behind";

    // The loader can be asked again.
    Loader()->LoadScene("To");
    t.Seconds(1.0);
    EXPECT_EQ(t.engine().ActiveScene(), "To");
}

TEST_F(LoadingScreenTest, AnotherSceneAskedForLaterInTheSameFrameWinsAndTheScreenComesDown) {
    TestEngine& t = *t_;
    LogCapture log;
    Loader()->LoadScene("To");
    t.engine().LoadScene("From");  // something else changes scene before the frame ends
    t.Frames(2);
    EXPECT_EQ(t.engine().ActiveScene(), "From");
    EXPECT_TRUE(log.Contains("another scene came in"));
    EXPECT_FALSE(screen_);
    EXPECT_EQ(t.engine().Roots().size(), 1u) << "no keeper left behind";
}

// The shipped gameplay scene: its exits go through the loader, and nothing the old level
// still had running may act once an exit has asked for the next scene.
class LevelExitTest : public ::testing::Test {
protected:
    TestEngine t;
    gameManager* StartLevelOne() {
        t.prefs().SetInt(SaveKeys::LevelNumber, 1);
        t.prefs().SetInt(SaveKeys::Privacy, 1);
        t.Start("GamePlay");
        t.Frames(1);
        return gameManager::instance.Get();
    }
    float Volume() { return t.engine().GetService<IAudioSystem>()->MasterVolume(); }
};

TEST_F(LevelExitTest, MenuRightAfterTheCompletionDialogLandsInAPlayingUnmutedMenu) {
    gameManager* gm = StartLevelOne();
    ASSERT_NE(gm, nullptr);
    gm->OnLevelComplete();
    t.Seconds(2.1);  // the dialog is up; its second later mutes and slows the level
    ASSERT_TRUE(t.Obj("/Canvas/Complete")->activeSelf());
    gm->Menu();
    t.Seconds(1.5);
    ASSERT_EQ(t.engine().ActiveScene(), "MainMenu");
    EXPECT_FLOAT_EQ(t.engine().Clock().timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(Volume(), 1.0f);
}

TEST_F(LevelExitTest, RetryFromPauseDuringTheCompletionWaitDoesNotAdvanceTheProgress) {
    gameManager* gm = StartLevelOne();
    ASSERT_NE(gm, nullptr);
    gm->OnLevelComplete();
    const int paid = t.prefs().GetInt(SaveKeys::Cash);
    t.Seconds(1.5);
    gm->Pause();
    gm->Retry();
    t.Seconds(2.0);
    ASSERT_EQ(t.engine().ActiveScene(), "GamePlay");
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::LevelNumber), 1);
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::LevelUnlock(0, 1)), 0);
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::Cash), paid) << "the reward was paid once, at completion";
    ASSERT_NE(gameManager::instance.Get(), nullptr);
    EXPECT_EQ(gameManager::instance->LevelNumber, 0) << "the same level again";
}

}  // namespace
