// The autopilot: its command line's level range, its driving in every level of the real
// gameplay scene, and the whole game played from the splash to the last level.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "app/Autopilot.h"
#include "app/AutopilotDriver.h"
#include "app/ScenarioFile.h"
#include "app/ScenarioRunner.h"
#include "core/Collider.h"
#include "core/GameObject.h"
#include "core/Transform.h"
#include "core/TypeRegistry.h"
#include "level/gameManager.h"
#include "platform/physics/VehicleController.h"
#include "saved/SaveKeys.h"
#include "tests/support/TestEngine.h"

namespace {

TEST(AutopilotLevels, RangesWithinTheGamesLevelsAreAccepted) {
    struct Case {
        const char* text;
        bool ok;
        int first, last;
    } cases[] = {
        {"1-18", true, 1, 18}, {"7", true, 7, 7},     {"3-12", true, 3, 12}, {"18-18", true, 18, 18},
        {"0-3", false, 0, 0},  {"5-19", false, 0, 0}, {"9-4", false, 0, 0},  {"1-", false, 0, 0},
        {"", false, 0, 0},     {"a-b", false, 0, 0},  {"1-3x", false, 0, 0}, {"2 5", false, 0, 0},
    };
    for (const Case& c : cases) {
        int first = -1, last = -1;
        EXPECT_EQ(ParseLevelRange(c.text, first, last), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(first, c.first) << c.text;
            EXPECT_EQ(last, c.last) << c.text;
        }
    }
}

// Counts what the car's body runs into.
class BumpProbe : public Behaviour {
public:
    std::vector<std::string> hits;
    void OnCollisionEnter(const Collision& c) override {
        hits.push_back(c.gameObject ? c.gameObject->Path() : "?");
    }
};
GAME_REGISTER_COMPONENT(BumpProbe) {}

class AutopilotDriving : public ::testing::TestWithParam<int> {};

// In every level the driver meets the first objective within the level's time, as the level
// reports it (parked in the spot, or the target caught), and touches nothing on the way.
TEST_P(AutopilotDriving, ReachesTheFirstObjectiveWithoutABump) {
    const int level = GetParam();
    TestEngine t;
    t.prefs().SetInt(SaveKeys::LevelNumber, level);
    t.Start("GamePlay");
    t.Frames(2);
    gameManager* gm = gameManager::instance.Get();
    ASSERT_NE(gm, nullptr);
    GameObject* car = gm->SelectedPlayer.Get();
    ASSERT_NE(car, nullptr);
    auto* bumps = car->AddComponent<BumpProbe>();
    AutopilotDriver driver(t.engine(), *gm->AllLevelsData[static_cast<size_t>(level - 1)].Levels, *car);
    const AutopilotDriver::Goal goal = AutopilotDriver::CurrentGoal();
    ASSERT_NE(goal.kind, AutopilotDriver::Goal::Kind::None);
    const float limit = gm->AllLevelsData[static_cast<size_t>(level - 1)].LevelsTime;
    // The level itself says the objective is met: its first task object gives way to the next.
    GameObject* firstTask = t.Obj("/Levels/Level" + std::to_string(level) + "/Tasks/Task1");
    ASSERT_NE(firstTask, nullptr);
    bool reached = false;
    for (int frame = 0; frame < static_cast<int>(limit * 60.0f) && !reached; ++frame) {
        driver.Drive(AutopilotDriver::CurrentGoal(), TestEngine::kFrame);
        t.Frames(1);
        reached = !firstTask->activeSelf();
    }
    EXPECT_TRUE(reached) << "level " << level << ": car at " << car->transform()->position().x << ", "
                         << car->transform()->position().z;
    EXPECT_TRUE(bumps->hits.empty()) << "level " << level
                                     << " first bump: " << (bumps->hits.empty() ? "" : bumps->hits.front());
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, AutopilotDriving, ::testing::Range(1, 19),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Level" + std::to_string(info.param);
                         });

// The example that plays level 1 by hand, through the menus' buttons and the driving axes only,
// gets the car into the level's spot, and the level is won.
TEST(LevelOneByHand, TheExampleDrivesIntoTheSpotAndWinsTheLevel) {
    ScenarioFile::Error error;
    const ScenarioFile file =
        ScenarioFile::Load(std::string(GAME_SOURCE_DIR) + "/examples/play-level-1-by-hand.json", error);
    ASSERT_EQ(error.reason, "") << error.Message();
    for (const ScenarioStep& step : file.steps) {
        using V = ScenarioStep::Verb;
        EXPECT_TRUE(step.verb == V::Press || step.verb == V::Click || step.verb == V::Axis ||
                    step.verb == V::Run || step.verb == V::Snapshot)
            << "a person's example only presses, clicks, steers and waits: "
            << ScenarioStep::VerbName(step.verb);
    }
    Scenario run(ScenarioOptions::From(file));
    ASSERT_EQ(run.StartError(), "");
    std::string failed;
    for (size_t i = 0; i < file.steps.size() && failed.empty(); ++i) {
        if (file.steps[i].verb == ScenarioStep::Verb::Snapshot && file.steps[i].name == "in-the-spot") break;
        failed = run.RunStep(file.steps[i]);
    }
    ASSERT_EQ(failed, "");
    GameObject* spot = run.engine().FindByPath("/Levels/Level1/Tasks/Task1/Spot");
    GameObject* car = run.engine().FindByPath("/Levels/Level1/Player");
    ASSERT_NE(spot, nullptr);
    ASSERT_NE(car, nullptr);
    const glm::vec3 offset = car->transform()->position() - spot->transform()->position();
    EXPECT_LT(std::abs(offset.x), 1.5f) << "beside the spot";
    EXPECT_LT(std::abs(offset.z), 2.8f) << "short of or past the spot";
    run.Run(8.0);
    EXPECT_TRUE(run.Resolve("gameManager.IsLevelComplete").value == true);
}

std::string ReadAll(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    return text;
}

// A level that ends without a win makes the command fail, naming the level and why; the level
// line says lost.
TEST(AutopilotCommand, ALostLevelExitsOneWithTheReason) {
    AutopilotOptions options;
    options.firstLevel = options.lastLevel = 1;
    options.levelSecondsLimit = 4.0;  // far too short to reach the spot
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    EXPECT_EQ(RunAutopilotCommand(options, out, err), 1);
    const std::string printed = ReadAll(out), complaint = ReadAll(err);
    EXPECT_NE(printed.find("level  1  lost"), std::string::npos) << printed;
    EXPECT_NE(complaint.find("won 0 of 1 levels; level 1 was lost: no result after 4 s of play"),
              std::string::npos)
        << complaint;
    std::fclose(out);
    std::fclose(err);
}

nlohmann::json LevelTable() {
    std::ifstream in(std::string(GAME_SOURCE_DIR) + "/tools/levels.json");
    return nlohmann::json::parse(in);
}

// The browser plays the autopilot a frame at a time from its page's frame loop: stepped so, it
// is the same run as the command's, frame for frame.
TEST(AutopilotRunStepped, PlaysTheSameRunAsTheCommand) {
    AutopilotOptions options;
    options.firstLevel = 1;
    options.lastLevel = 1;
    const AutopilotReport whole = RunAutopilot(options, nullptr);
    AutopilotRun run(options, nullptr);
    EXPECT_EQ(run.engine(), nullptr) << "nothing runs before the first step";
    long long steps = 0;
    while (run.Step()) {
        ASSERT_NE(run.engine(), nullptr);
        ++steps;
    }
    EXPECT_FALSE(run.Step()) << "a finished run stays finished";
    const AutopilotReport stepped = run.Finish();
    ASSERT_EQ(whole.error, "");
    ASSERT_EQ(stepped.error, "");
    ASSERT_EQ(stepped.levels.size(), 1u);
    EXPECT_TRUE(stepped.levels[0].won) << stepped.levels[0].reason;
    EXPECT_EQ(stepped.frames, whole.frames);
    EXPECT_EQ(stepped.frames, steps + 1) << "the last step plays the frame that ends the run";
    EXPECT_EQ(stepped.levels[0].tier, whole.levels[0].tier);
    EXPECT_EQ(stepped.adsClosed, whole.adsClosed);
}

// The whole game from the splash: every level won, and the saved entries afterwards are what
// the wins and the purchases leave behind.
TEST(AutopilotGame, WinsEveryLevelAndLeavesTheProgressItEarned) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("autopilot-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    AutopilotOptions options;
    options.dataDir = dir.string();
    const AutopilotReport report = RunAutopilot(options, nullptr);
    ASSERT_EQ(report.error, "");
    ASSERT_EQ(report.levels.size(), 18u);
    const nlohmann::json table = LevelTable();
    long long earned = 0;
    for (const AutopilotLevel& l : report.levels) {
        EXPECT_TRUE(l.won) << "level " << l.level << ": " << l.reason;
        const auto& coins = table["levels"][static_cast<size_t>(l.level - 1)]["coins"];
        if (l.tier == "100")
            earned += coins[0].get<int>();
        else if (l.tier == "50")
            earned += coins[1].get<int>();
        else if (l.tier == "25")
            earned += coins[2].get<int>();
        else
            ADD_FAILURE() << "level " << l.level << " shows reward '" << l.tier << "'";
    }
    long long prices = 0;
    for (int k = 1; k <= 5; ++k) prices += table["vehicles"][static_cast<size_t>(k)]["price"].get<int>();
    EXPECT_EQ(report.vehiclesBought, 5);
    EXPECT_EQ(report.startedDirectly, 0) << "every level was entered by pressing its card";
    EXPECT_GT(report.adsClosed, 0) << "the ads that covered the screen were closed with their close button";
    EXPECT_EQ(report.cashSpent, prices);
    // Read back from the file the game saved into, as the next run would.
    EngineOptions eo;
    eo.dataDir = dir.string();
    TestEngine saved(eo);
    IPreferences& prefs = saved.prefs();
    EXPECT_EQ(prefs.GetInt(SaveKeys::LevelNumber), 18);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(prefs.GetInt(SaveKeys::LevelUnlock(0, i)), 1) << "level " << i + 1;
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(prefs.GetInt(SaveKeys::BuyItem(k)), 1) << "vehicle " << k;
    EXPECT_EQ(prefs.GetInt(SaveKeys::EquipedItem), 5);
    EXPECT_EQ(prefs.GetInt(SaveKeys::Cash), earned - prices);
    EXPECT_EQ(prefs.GetInt(SaveKeys::Cash), report.levels.back().cashAfter);
    fs::remove_all(dir);
}

}  // namespace
