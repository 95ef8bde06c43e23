// What the shipped gameplay scene tells the player: the objective line of the task in hand,
// stars for the reward tier on the completion dialog, and why a failed level was lost.
#include <gtest/gtest.h>

#include "app/ScenarioRunner.h"
#include "core/IPreferences.h"
#include "core/Json.h"
#include "core/TextTable.h"
#include "saved/SaveKeys.h"

namespace {
// Starts the gameplay scene at the given level with in-memory preferences and no network, so a run
// neither reads nor changes a real save. The preference list is assigned whole, so further entries
// must be pushed after this call.
ScenarioOptions Level(int number) {
    ScenarioOptions o;
    o.start = "GamePlay";
    o.memoryPrefs = true;
    o.network = false;
    PrefEntry level;
    level.key = "Level_Number";
    level.intValue = number;
    o.prefs = {level};
    return o;
}

// Takes one value out of a snapshot. A path names an object or component and then a field:
// "/Canvas/Complete.active" is an object's shown state, and "Reason.Text.text" is the text field
// of the Text component on "Reason".
Json Read(Scenario& s, const std::string& path) {
    return s.Snapshot("read", {path})["watch"][path];
}

// Looks the key up in the running scenario's own table, so the tests check which key is displayed
// and not its wording; rewriting a text does not break them.
std::string English(Scenario& s, const std::string& key) {
    return TextTable::Of(s.engine()).Get(key);
}
}  // namespace

TEST(ResultScreensTest, TheObjectiveLineFollowsTheTaskNumber) {
    // Level 10 parks three times, then completes: four task objects.
    Scenario s(Level(10));
    ASSERT_EQ(s.StartError(), "");
    ASSERT_EQ(s.Run(0.2), "");
    const std::string line = "/Canvas/HUD/Objective/Text.Text.text";
    const char* keys[] = {"objective.10.1", "objective.10.2", "objective.10.3", "objective.10.4"};
    for (int task = 0; task < 4; ++task) {
        SCOPED_TRACE(keys[task]);
        ASSERT_EQ(Read(s, "TaskController.CurrentTaskNumber"), task + 1);
        EXPECT_EQ(Read(s, line), English(s, keys[task]));
        // The comparison above would also hold if both sides fell back to the bare key, so this
        // makes sure a real text was found.
        EXPECT_NE(English(s, keys[task]), keys[task]) << "the table holds the text";
        if (task < 3) {
            // The number changes with the call but the task objects switch a second later, so 1.2
            // s lets the switch finish before the next round. The fourth task is not advanced, as
            // no task follows it.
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
    // Of 120 s, the cases leave about 83 %, 37.5 % and 10 %, one for each reward tier.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.figure);
        Scenario s(Level(1));
        ASSERT_EQ(s.StartError(), "");
        ASSERT_EQ(s.Run(0.2), "");
        // The time is set right before completion with no frames run in between, so the reward is
        // worked out from exactly this value.
        ASSERT_EQ(s.Set("gameManager.gameTime", c.timeLeft), "");
        ASSERT_EQ(s.Call("gameManager.OnLevelComplete"), "");
        // The dialog opens 2 s after completion is reported, so a shorter run would find it still
        // hidden.
        ASSERT_EQ(s.Run(2.5), "");
        ASSERT_EQ(Read(s, "/Canvas/Complete.active"), true);
        EXPECT_EQ(Read(s, "gameManager.GetCoinsTxt.text"), c.figure);
        // The lit colour is read from the panel instead of being written here, so restyling the
        // stars leaves the test valid.
        const Json lit = Read(s, "/Canvas/Complete.ResultPanel.litColor");
        int shown = 0;
        for (int i = 0; i < 3; ++i) {
            const bool on = Read(s, "/Canvas/Complete/Star" + std::to_string(i) + ".Image.color") == lit;
            // With two stars, indices 0 and 1 must have the lit colour and index 2 must not; the
            // right count in the wrong places fails.
            EXPECT_EQ(on, i < c.stars) << "star " << i << " lit from the left";
            shown += on ? 1 : 0;
        }
        EXPECT_EQ(shown, c.stars);
        EXPECT_EQ(Read(s, "/Canvas/Complete/RewardLabel.Text.text"), English(s, "result.reward"));
    }
}

TEST(ResultScreensTest, TheFailureDialogNamesTheCause) {
    const struct {
        const char* cause;
        // Steps run in order and may repeat, which is how three hits are expressed. A name
        // starting with "set " assigns the value to the rest of the name; any other name is called
        // and its value is ignored.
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
        Scenario s(Level(1));
        ASSERT_EQ(s.StartError(), "");
        ASSERT_EQ(s.Run(0.2), "");
        for (const auto& [what, value] : c.steps) {
            const std::string step = what;
            // rfind with position 0 can match only at the start, so this is a prefix test, and
            // substr(4) then drops the four characters of "set ".
            if (step.rfind("set ", 0) == 0) {
                ASSERT_EQ(s.Set(step.substr(4), value), "");
            } else {
                ASSERT_EQ(s.Call(step), "");
            }
        }
        // The timeout case needs these frames: its 0.05 s must run out on the level's own clock,
        // as nothing reports the failure directly.
        ASSERT_EQ(s.Run(0.5), "");
        ASSERT_EQ(Read(s, "/Canvas/Failed.active"), true);
        EXPECT_EQ(Read(s, "/Canvas/Failed/Reason.Text.text"), English(s, c.key));
    }
}

TEST(ResultScreensTest, TheBestStarsOfALevelAreKeptForItsCard) {
    const struct {
        int before;  // stars saved from an earlier win; 0: none
        float timeLeft;
        int after;
    } cases[] = {{0, 12.0f, 1}, {3, 12.0f, 3}, {1, 100.0f, 3}};
    // The cases cover a first win being stored, a one-star win leaving a saved 3 alone, and a
    // three-star win raising a saved 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " then " << c.timeLeft);
        ScenarioOptions o = Level(1);
        // Zero leaves the key out altogether instead of saving a 0, so the first case also covers
        // a level with no record.
        if (c.before > 0) {
            PrefEntry saved;
            // Level 1 is stored under level index 0, while Level_Number counts from 1.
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
        ASSERT_EQ(Read(s, "/Canvas/Complete.active"), true);
        EXPECT_EQ(s.engine().Prefs().GetInt(SaveKeys::LevelStars(0, 0)), c.after);
    }
}
