// The loading-screen loader: the screen shows with rising progress while the old
// scene stays, then the named scene replaces it; a scene that does not load leaves
// the player where they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/Log.h"
#include "core/UI.h"
#include "core/UISystem.h"
#include "platform/ui/LoadingScreenLoader.h"
#include "support/TestEngine.h"

namespace {

// The menu's play button asks the loader for a scene; the loader sits on a panel that
// the menu hides as soon as it has asked.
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
const char* kTo = R"({"objects": [{"name": "Level"}]})";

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
        // What the screen shows at each frame's draw.
        t_->engine().AddPhaseHook(FramePhase::Render, [this] {
            GameObject* screen = t_->Obj("/Canvas/Loading");
            Image* bar = t_->Get<Image>("/Canvas/Loading/Bar");
            frames_.push_back({t_->engine().ActiveScene(), screen && screen->activeSelf(),
                               bar ? bar->fillAmount() : -1.0f});
        });
    }
    void TearDown() override {
        t_.reset();
        std::filesystem::remove_all(dir_);
    }
    LoadingScreenLoader* Loader() { return t_->Get<LoadingScreenLoader>("/Canvas/Menu/Loader"); }

    struct Seen {
        std::string scene;
        bool screenShown;
        float progress;
    };
    std::filesystem::path dir_;
    std::unique_ptr<TestEngine> t_;
    std::vector<Seen> frames_;
};

TEST_F(LoadingScreenTest, TheScreenShowsRisingProgressUntilTheNamedSceneReplacesTheOld) {
    TestEngine& t = *t_;
    t.engine().Clock().SetTimeScale(0.0f);  // asked from a paused game: real time still runs
    ASSERT_EQ(t.engine().GetService<UISystem>()->Click(t.Get<Button>("/Canvas/Menu/Play")),
              ClickResult::Clicked);
    t.Obj("/Canvas/Menu")->SetActive(false);
    Loader()->LoadScene("From");  // a second request while one is under way is ignored
    EXPECT_TRUE(t.Obj("/Canvas/Loading")->activeSelf()) << "the screen shows at once";
    EXPECT_EQ(t.engine().ActiveScene(), "From") << "and the call returns before any load";

    for (int i = 0; i < 120 && t.engine().ActiveScene() == "From"; ++i) t.Frames(1);
    ASSERT_EQ(t.engine().ActiveScene(), "To");
    ASSERT_NE(t.Obj("/Level"), nullptr);

    // Every frame drawn in the old scene showed the screen, with progress rising to 1.
    std::vector<Seen> old;
    for (const Seen& s : frames_)
        if (s.scene == "From") old.push_back(s);
    ASSERT_GE(old.size(), 29u) << "half a second at 60 frames a second";
    float last = 0.0f;
    for (const Seen& s : old) {
        EXPECT_TRUE(s.screenShown);
        EXPECT_GE(s.progress, last);
        last = s.progress;
    }
    EXPECT_LT(old.front().progress, 0.1f);
    EXPECT_FLOAT_EQ(old.back().progress, 1.0f);

    // Once the new scene is in, the loader's own keeper goes too.
    t.Frames(2);
    ASSERT_EQ(t.engine().Roots().size(), 1u);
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
    EXPECT_FALSE(t.Obj("/Canvas/Loading")->activeSelf()) << "the screen does not stay up forever";
    EXPECT_FALSE(Loader()->isLoading());
    EXPECT_FLOAT_EQ(Loader()->progress(), 1.0f);

    // The loader can be asked again.
    Loader()->LoadScene("To");
    t.Seconds(1.0);
    EXPECT_EQ(t.engine().ActiveScene(), "To");
}

TEST_F(LoadingScreenTest, ASceneThatComesInFirstCallsTheLoadOff) {
    TestEngine& t = *t_;
    LogCapture log;
    Loader()->LoadScene("To");
    t.Frames(5);
    t.engine().LoadScene("From");  // something else changes scene meanwhile
    t.Seconds(1.0);
    EXPECT_EQ(t.engine().ActiveScene(), "From");
    EXPECT_TRUE(log.Contains("another scene came in"));
    EXPECT_EQ(t.engine().Roots().size(), 1u) << "no keeper left behind";
}

}  // namespace
