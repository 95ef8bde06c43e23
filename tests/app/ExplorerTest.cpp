// The explorer on a small fixture: a screen that a panel covers for good is found as a dead
// end, the scenario it prints plays the same finding again, and a screen that always offers
// something to press passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Explorer.h"
#include "support/GameProcess.h"

namespace {

namespace fs = std::filesystem;

// Two buttons; with `trap`, a full-screen panel comes over them after 4 s and never goes.
std::string TrapScene(bool trap) {
    return std::string(R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
     {"name": "A", "components": [{"type": "RectPlacement", "anchoredPosition": [-150, 0], "size": [100, 50]},
        {"type": "Button"}]},
     {"name": "B", "components": [{"type": "RectPlacement", "anchoredPosition": [150, 0], "size": [100, 50]},
        {"type": "Button"}]},
     {"name": "Lid", "active": false, "components": [{"type": "RectPlacement", "size": [5000, 5000]},
        {"type": "Image"}]}]})") +
           (trap ? R"(,
  {"name": "Timer", "components": [{"type": "AutoActiveObjects", "Delay": 4.0, "ObjectsToActive": ["/Canvas/Lid"]}]})"
                 : "") +
           "]}";
}

class ExplorerTest : public TempFolderTest {
protected:
    ExploreOptions Options(bool trap) {
        fs::create_directories(dir_ / "assets" / "scenes");
        File("assets/build.json", R"({"scenes": ["Trap"]})");
        File("assets/scenes/Trap.json", TrapScene(trap));
        ExploreOptions o;
        o.assetsDir = (dir_ / "assets").string();
        o.seconds = 40.0;
        o.deadEndSeconds = 3.0;
        return o;
    }
};

TEST_F(ExplorerTest, APanelThatNeverClosesIsFoundAndItsScenarioPlaysItAgain) {
    const ExploreOptions o = Options(true);
    const ExploreResult found = Explore(o);
    ASSERT_NE(found.failure.find("nothing to press on the screen of Trap"), std::string::npos)
        << found.failure;
    EXPECT_GT(found.gameSeconds, 7.0);
    EXPECT_LT(found.gameSeconds, 9.5) << "found soon after the panel came";

    ScenarioFile::Error error;
    const ScenarioFile replay = ScenarioFile::Parse(found.scenario.dump(), "found.json", error);
    ASSERT_EQ(error.reason, "") << error.Message();
    EXPECT_EQ(ReplayWithChecks(replay, o), found.failure);
}

TEST_F(ExplorerTest, AScreenThatAlwaysOffersAButtonPassesForTheWholeRun) {
    for (uint32_t seed : {1u, 2u}) {
        ExploreOptions o = Options(false);
        o.seed = seed;
        const ExploreResult r = Explore(o);
        EXPECT_EQ(r.failure, "") << "seed " << seed;
        EXPECT_GE(r.gameSeconds, 40.0);
    }
}

}  // namespace
