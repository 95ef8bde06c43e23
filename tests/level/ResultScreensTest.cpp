// What the shipped gameplay scene tells the player: the objective line of the task in hand,
// stars for the reward tier on the completion dialog, and why a failed level was lost.
#include <gtest/gtest.h>

#include "app/ScenarioRunner.h"
#include "core/IPreferences.h"
#include "core/Json.h"
#include "core/TextTable.h"
#include "level/ResultPanel.h"
#include "saved/SaveKeys.h"
#include "support/LevelScenario.h"

namespace {

std::string English(Scenario& s, const std::string& key) {
    return TextTable::Of(s.engine()).Get(key);
}
}  // namespace

TEST(ResultScreensTest, TheObjectiveLineFollowsTheTaskNumber) {
    // Level 10 parks three times, then completes: four task objects.
    Scenario s(LevelScenario(10));
    ASSERT_EQ(s.StartError(), "");
    ASSERT_EQ(s.Run(0.2), "");
    const std::string line = "/Canvas/HUD/Objective/Text.Text.text";
    const char* keys[] = {"objective.10.1", "objective.10.2", "objective.10.3", "objective.10.4"};
    for (int task = 0; task < 4; ++task) {
        SCOPED_TRACE(keys[task]);
        ASSERT_EQ(ReadWatched(s, "TaskController.CurrentTaskNumber"), task + 1);
        EXPECT_EQ(ReadWatched(s, line), English(s, keys[task]));
        EXPECT_NE(English(s, keys[task]), keys[task]) << "the table holds the text";
        if (task < 3) {
            ASSERT_EQ(s.Call("TaskController.TaskUpdate", 1), "");
            ASSERT_EQ(s.Run(1.2), "");
        }
    }
    EXPECT_NE(English(s, "objective.10.1"), English(s, "objective.10.2")) << "each step says which it is";
}

TEST(ResultScreensTest, TheCompletionDialogShowsAStarPerRewardTier) {
    const struct {
        float timeLeft;  // of level 1's 120 seconds
        const char* figure;
        int stars;
    } cases[] = {{100.0f, "100", 3}, {45.0f, "50", 2}, {12.0f, "25", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.figure);
        Scenario s(LevelScenario(1));
        ASSERT_EQ(s.StartError(), "");
        ASSERT_EQ(s.Run(0.2), "");
        ASSERT_EQ(s.Set("gameManager.gameTime", c.timeLeft), "");
        ASSERT_EQ(s.Call("gameManager.OnLevelComplete"), "");
        ASSERT_EQ(s.Run(2.5), "");
        ASSERT_EQ(ReadWatched(s, "/Canvas/Complete.active"), true);
        EXPECT_EQ(ReadWatched(s, "gameManager.GetCoinsTxt.text"), c.figure);
        const Json lit = ReadWatched(s, "/Canvas/Complete.ResultPanel.litColor");
        int shown = 0;
        for (int i = 0; i < 3; ++i) {
            const bool on =
                ReadWatched(s, "/Canvas/Complete/Star" + std::to_string(i) + ".Image.color") == lit;
            EXPECT_EQ(on, i < c.stars) << "star " << i << " lit from the left";
            shown += on ? 1 : 0;
        }
        EXPECT_EQ(shown, c.stars);
        EXPECT_EQ(ReadWatched(s, "/Canvas/Complete/RewardLabel.Text.text"), English(s, "result.reward"));
    }
}

TEST(ResultScreensTest, TheFailureDialogNamesTheCause) {
    const struct {
        const char* cause;
        std::vector<std::pair<const char*, Json>> steps;  // calls, or a time left to set
        const char* key;
    } cases[] = {
        {"time out", {{"set gameManager.gameTime", 0.05}}, "result.fail.timeout"},
        {"three hits",
         {{"gameManager.OnHit", nullptr}, {"gameManager.OnHit", nullptr}, {"gameManager.OnHit", nullptr}},
         "result.fail.hits"},
        // What a "Fail" volume reports when the car drives into it.
        {"forbidden zone", {{"gameManager.OnLevelFail", nullptr}}, "result.fail.zone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        Scenario s(LevelScenario(1));
        ASSERT_EQ(s.StartError(), "");
        ASSERT_EQ(s.Run(0.2), "");
        for (const auto& [what, value] : c.steps) {
            const std::string step = what;
            if (step.rfind("set ", 0) == 0) {
                ASSERT_EQ(s.Set(step.substr(4), value), "");
            } else {
                ASSERT_EQ(s.Call(step), "");
            }
        }
        ASSERT_EQ(s.Run(0.5), "");
        ASSERT_EQ(ReadWatched(s, "/Canvas/Failed.active"), true);
        EXPECT_EQ(ReadWatched(s, "/Canvas/Failed/Reason.Text.text"), English(s, c.key));
    }
}

TEST(ResultScreensTest, TheBestStarsOfALevelAreKeptForItsCard) {
    const struct {
        int before;  // stars saved from an earlier win; 0: none
        float timeLeft;
        int after;
    } cases[] = {{0, 12.0f, 1}, {3, 12.0f, 3}, {1, 100.0f, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " then " << c.timeLeft);
        ScenarioOptions o = LevelScenario(1);
        if (c.before > 0) {
            PrefEntry saved;
            saved.key = SaveKeys::LevelStars(0, 0);
            saved.intValue = c.before;
            o.prefs.push_back(saved);
        }
        Scenario s(o);
        ASSERT_EQ(s.StartError(), "");
        ASSERT_EQ(s.Run(0.2), "");
        ASSERT_EQ(s.Set("gameManager.gameTime", c.timeLeft), "");
        ASSERT_EQ(s.Call("gameManager.OnLevelComplete"), "");
        ASSERT_EQ(s.Run(2.5), "");
        ASSERT_EQ(ReadWatched(s, "/Canvas/Complete.active"), true);
        EXPECT_EQ(s.engine().Prefs().GetInt(SaveKeys::LevelStars(0, 0)), c.after);
    }
}

TEST(ResultScreensTest, TheRewardAndTheCashCountUpToTheirFiguresBesideTheirLabels) {
    Scenario s(LevelScenario(1));
    ASSERT_EQ(s.StartError(), "");
    ASSERT_EQ(s.Run(0.2), "");
    ASSERT_EQ(s.Set("gameManager.gameTime", 100.0f), "");
    ASSERT_EQ(s.Call("gameManager.OnLevelComplete"), "");
    // Step until the dialog shows, then watch the shown reward climb to the figure.
    for (int i = 0; i < 60 && ReadWatched(s, "/Canvas/Complete.active") != true; ++i)
        ASSERT_EQ(s.Run(0.05), "");
    ASSERT_EQ(ReadWatched(s, "/Canvas/Complete.active"), true);
    const std::string reward = "/Canvas/Complete/RewardValue.Text.text";
    const int first = std::stoi(ReadWatched(s, reward).get<std::string>());
    EXPECT_LT(first, 100) << "starts below the figure";
    int last = first;
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(s.Run(0.05), "");
        const int now = std::stoi(ReadWatched(s, reward).get<std::string>());
        EXPECT_GE(now, last) << "never counts down";
        last = now;
    }
    EXPECT_EQ(ReadWatched(s, reward), "100");
    EXPECT_EQ(ReadWatched(s, "/Canvas/Complete/CashValue.Text.text"),
              ReadWatched(s, "gameManager.TotalCoinsTxt.text"));
    EXPECT_EQ(ReadWatched(s, "/Canvas/Complete/CashLabel.Text.text"), English(s, "result.cash"));
}

TEST(ResultScreensTest, ACountEndsOnItsFigureAndNeverPassesIt) {
    const struct {
        long target;
        float elapsed;
        long expected;
    } cases[] = {{100, 0.0f, 0}, {100, 1.0f, 100}, {100, 5.0f, 100}, {0, 0.3f, 0}, {7, 0.999f, 6}};
    for (const auto& c : cases) EXPECT_EQ(ResultPanel::CountedUp(c.target, c.elapsed, 1.0f), c.expected);
}
