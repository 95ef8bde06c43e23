// The game's command line, run as the built binary: help and version, argument errors with
// their exit code, --set on every command, the settings listing, and scene names that are
// never paths.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Settings.h"
#include "support/GameProcess.h"

namespace fs = std::filesystem;

namespace {

// Each test starts the built binary in its own process and checks the exit code and a piece of
// what it prints. The table below covers command lines that need no files. The other tests first
// write a scenario, a settings file or an obstacle into dir_, or use files from the source tree.
// Refused arguments, settings and scenarios are expected to exit with 2, validate with bad scenes
// with 1, and a run that goes through with 0.
class CommandLineTest : public TempFolderTest {
protected:
    // Runs the game binary with `args` (already quoted where needed) and its data kept in the test folder.
    GameRun Game(const std::string& args) {
        return RunCommand(QuotedGameBinary() + " " + args, dir_ / "stderr.txt");
    }
    // Gives the option together with its quoted value, ready to be joined into a command line. It
    // does not create the folder, and runs within one test share it.
    std::string DataDir() const { return "--data-dir '" + (dir_ / "data").string() + "'"; }
};

struct ArgumentCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    // Pasted unchanged into a shell line, so a row does its own quoting: 'a\\b' in the source is
    // 'a\b' to the shell and reaches the game as a\b.
    const char* args;
    int exitCode;
    const char* says;  // in stdout or stderr
};

class CommandLineCase : public CommandLineTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(CommandLineCase, ExitsWithItsCodeAndSaysWhy) {
    const ArgumentCase& c = GetParam();
    const GameRun run = Game(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(c.says), std::string::npos)
        << "stdout: " << run.out << "\nstderr: " << run.err;
}

// The nan, inf and 1e999 rows are there because C number parsing accepts the first two as numbers
// and turns the third into infinity. A check that the text merely parses would let all three
// through.
const ArgumentCase kArgumentCases[] = {
    {"Help", "--help", 0, "Subcommands:"},
    {"HelpSaysHeadlessRunsTakePicturesOffscreen", "--help", 0, "pictures only through --screenshot-dir"},
    {"ScreenshotFolderWithoutInterval", "--headless --screenshot-dir shots --seconds 0", 2,
     "--screenshot-every"},
    {"NegativeScreenshotInterval", "--headless --screenshot-every -1", 2, "--screenshot-every"},
    {"HelpListsTheSettingOverride", "--help", 0, "--set NAME=VALUE"},
    {"ScriptHelp", "script --help", 0, "game script [OPTIONS] FILE"},
    {"ValidateHelp", "validate --help", 0, "game validate"},
    {"SettingsHelp", "settings --help", 0, "game settings"},
    {"Version", "--version", 0, "game "},
    {"UnknownOption", "--bogus", 2, "--bogus"},
    {"UnknownSubcommand", "fly", 2, "fly"},
    {"UnknownOptionOfASubcommand", "script x.json --fast", 2, "--fast"},
    {"OptionWithoutItsValue", "--seconds", 2, "--seconds"},
    {"NotANumber", "--seconds soon", 2, "soon"},
    {"ScriptWithoutAFile", "script", 2, "FILE"},
    {"SceneThatIsAPath", "--scene ../../etc/passwd", 2, "not a path"},
    {"SceneInAnotherFolder", "--scene sub/GamePlay", 2, "not a path"},
    {"SceneWithABackslash", "--scene 'a\\b'", 2, "not a path"},
    {"SetOfAnUnknownSetting", "--set no.such=1 --seconds 0", 2, "no.such: no such setting"},
    {"SetWithoutAValue", "settings --set menu.privacyPolicyURL", 2, "NAME=VALUE"},
    {"SetOnValidate", "validate --set no.such=1", 2, "no.such: no such setting"},
    {"SetToNaN", "--set ads.sandboxLatency=nan --seconds 0", 2,
     "ads.sandboxLatency: wants a number, not 'nan'"},
    {"SetToInfinity", "--set ads.sandboxLatency=inf --seconds 0", 2, "wants a number, not 'inf'"},
    {"SetPastADouble", "--set ads.sandboxLatency=1e999 --seconds 0", 2, "wants a number, not '1e999'"},
};

// Names each test after its row instead of its index, so a failure reads as, for example,
// CommandLine/CommandLineCase.ExitsWithItsCodeAndSaysWhy/SetToNaN.
INSTANTIATE_TEST_SUITE_P(CommandLine, CommandLineCase, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineTest, SettingsListsEveryRowWithItsValueAndHelpAndTheOverride) {
    const GameRun plain = Game("settings");
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    Settings shipped;
    // The expected rows come from the same settings file in the source tree, so a new or changed
    // setting is covered without editing this test. LoadFile gives an empty string when it
    // succeeds.
    ASSERT_EQ(shipped.LoadFile(std::string(GAME_SOURCE_DIR) + "/assets/settings.json"), "");
    // The closing newline in the expected text pins the end of the help, so a line with more text
    // after it does not match.
    for (const Settings::Listed& row : shipped.List())
        EXPECT_NE(plain.out.find(row.name + " = " + row.value + "  # " + row.help + "\n"), std::string::npos)
            << row.name << " missing in\n"
            << plain.out;

    // Two overrides of different types in one command, which also shows that --set can be
    // repeated.
    const GameRun set =
        Game("settings --set menu.privacyPolicyURL=https://example.org/privacy --set promo.port=5000");
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_NE(set.out.find("menu.privacyPolicyURL = https://example.org/privacy  # "), std::string::npos)
        << set.out;
    // The "  # " after the value marks its end; without it, 50001 would match as well.
    EXPECT_NE(set.out.find("promo.port = 5000  # "), std::string::npos) << set.out;
}

// A settings file that breaks a row stops every command before it starts, with its place
// and reason; so does an override of the wrong type.
TEST_F(CommandLineTest, ABadSettingsFileOrOverrideStopsTheRunWithThePlaceAndReason) {
    const fs::path assets = dir_ / "assets";
    fs::create_directories(assets);
    // Only build.json is copied, because each case below writes its own settings.json beside it.
    fs::copy_file(fs::path(GAME_SOURCE_DIR) / "assets/build.json", assets / "build.json");
    struct Case {
        const char* settings;
        const char* args;
        const char* says;
    };
    // The first two cases break the settings file itself, and their messages give a place such as
    // /promo.port. The last two leave the file an empty object, so only the override can be at
    // fault.
    for (const Case& c :
         {Case{R"({"promo.port": "near"})", "settings", "at /promo.port: wants a whole number"},
          Case{R"({"no.such": 1})", "validate", "at /no.such: no such setting"},
          Case{"{}", "settings --set promo.port=1.5", "promo.port: wants a whole number, not '1.5'"},
          Case{"{}", "promo-server --set ads.sandboxFill=1", "ads.sandboxFill: wants true or false"}}) {
        SCOPED_TRACE(c.args);
        // Replaces the previous case's file. The temporary stream closes at the end of the
        // statement, so the text is on disk before the game starts.
        std::ofstream(assets / "settings.json") << c.settings;
        // Calls RunCommand directly, because Game puts the binary first and GAME_ASSETS has to
        // stand before it.
        const GameRun run =
            RunCommand("GAME_ASSETS='" + assets.string() + "' " + QuotedGameBinary() + " " + c.args,
                       dir_ / "stderr.txt");
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

// Both runs use the same scenario, and only the override differs, so the second refusal can come
// from nothing else.
TEST_F(CommandLineTest, ScriptTakesSetLikeEveryCommand) {
    const fs::path scenario = File("s.json", R"({"start": "MainMenu", "steps": [{"frames": 1}]})");
    const GameRun good = Game("script '" + scenario.string() + "' " + DataDir() +
                              " --set menu.privacyPolicyURL=https://example.org/p");
    EXPECT_EQ(good.exitCode, 0) << good.err;

    const GameRun bad = Game("script '" + scenario.string() + "' " + DataDir() + " --set no.such=1");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("no.such: no such setting"), std::string::npos) << bad.err;
    EXPECT_FALSE(bad.out.find("\"ok\"") != std::string::npos) << "a bad --set stops the run before it starts";
}

// The inputs that once crashed or hung the game are refusals now: `validate` lists each
// file's place and reason and exits 1, `script` exits 2; neither dies on the way.
TEST_F(CommandLineTest, ValidateAndScriptRefuseTheSavedBadInputsWithTheirPlaceAndReason) {
    const fs::path regressions = fs::path(GAME_SOURCE_DIR) / "tests/fuzz/regressions";
    const fs::path scenes = regressions / "SceneLoader";
    size_t files = 0;
    // Adds 1 for each .json file, so the expected count follows the folder as inputs are added.
    for (const auto& entry : fs::directory_iterator(scenes)) files += entry.path().extension() == ".json";
    const GameRun validate = Game("validate '" + scenes.string() + "'");
    EXPECT_EQ(validate.exitCode, 1) << validate.err;
    // The same number stands in both places: every file must be reported as bad. A valid scene put
    // in this folder would fail the test.
    EXPECT_NE(validate.out.find("validate: " + std::to_string(files) + " scene file(s), " +
                                std::to_string(files) + " with errors"),
              std::string::npos)
        << validate.out;
    // Exact messages for a few of the files; the count above covers the rest. The places count
    // from zero, so /objects/2/components/0 is the first component of the third object.
    for (const char* line : {
             "number-past-a-double.json: at line 1, column 41: not valid JSON: number overflow parsing "
             "'1e400'",
             "children-4000-deep.json: at line 1, column 6899: nested deeper than 512 levels",
             "navmesh-house-wide-agent.json: at /navmesh/agentRadius: agentRadius must be from 0 to 50, got "
             "3000",
             "twelve-large-sprites.json: at /objects/2/components/0/sprite: the sprites of this file come to "
             "more "
             "than 33554432 pixels",
         })
        EXPECT_NE(validate.err.find(line), std::string::npos) << line << "\n" << validate.err;

    struct Case {
        const char* file;
        const char* says;
    };
    // script takes one file, so each input needs its own run. In the last case /steps/24 is the
    // 25th step, named as the place where the steps run past the limit.
    for (Case c :
         {Case{"run-past-a-double.json", "at line 1, column 24: not valid JSON: number overflow parsing"},
          Case{"arg-10000-deep.json", "nested deeper than 512 levels"},
          Case{"steps-past-a-day.json", "at /steps/24/frames: the steps run at most 86400 s"}}) {
        const GameRun script =
            Game("script '" + (regressions / "ScenarioFile" / c.file).string() + "' " + DataDir());
        EXPECT_EQ(script.exitCode, 2) << c.file << "\n" << script.err;
        EXPECT_NE(script.err.find(c.says), std::string::npos) << c.file << "\n" << script.err;
    }
}

// A store path the game must not touch: the player is told, and the game plays on.
TEST_F(CommandLineTest, PlayTellsThePlayerWhenProgressCannotBeSaved) {
    const fs::path store = dir_ / "data" / "prefs.sqlite3";
    // Makes a folder at the very path of the save file, along with its parent, so no database can
    // be opened there.
    fs::create_directories(store);
    const GameRun run = Game("--headless --scene MainMenu --seconds 0.1 " + DataDir());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The whole sentence is matched, path included, so rewording the notice means changing this
    // text too.
    EXPECT_NE(run.out.find("notice: Progress cannot be saved: " + store.string() +
                           " is a folder. This game keeps your progress only until you quit."),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("loaded scene 'MainMenu'"), std::string::npos) << run.out;
    // The folder must still be there afterwards: the game may not clear the way by deleting or
    // replacing what it finds.
    EXPECT_TRUE(fs::is_directory(store));
}

// The accepted side of the scene rows in the table: a plain name loads, while a name with a slash
// or backslash is refused as a path.
TEST_F(CommandLineTest, ASceneNameLoadsThatScene) {
    const GameRun run = Game("--headless --scene MainMenu --seconds 0.1 " + DataDir());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("loaded scene 'MainMenu'"), std::string::npos) << run.out;
}

}  // namespace
