// The scene generator owns assets/scenes/: every file there is what it writes from the
// sources, and its check catches a hand edit of any of them, a missing one and a stray one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/GameProcess.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = GAME_SOURCE_DIR;

class SceneGeneratorCheck : public TempFolderTest {
protected:
    // A copy of the committed scenes to spoil, so the check can be run on it.
    void SetUp() override {
        TempFolderTest::SetUp();
        scenes_ = dir_ / "scenes";
        fs::copy(kRoot / "assets" / "scenes", scenes_);
    }
    GameRun Check() {
        return RunCommand("python3 '" + (kRoot / "tools" / "generate_scenes.py").string() +
                              "' --check --scenes '" + scenes_.string() + "'",
                          dir_ / "check.err");
    }
    static std::vector<std::string> SceneFiles() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(kRoot / "assets" / "scenes"))
            names.push_back(e.path().filename().string());
        return names;
    }
    fs::path scenes_;
};

TEST_F(SceneGeneratorCheck, TheCommittedScenesAreExactlyWhatTheSourcesGenerate) {
    const GameRun run = Check();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

TEST_F(SceneGeneratorCheck, AHandEditOfAnySceneFileFailsTheCheckAndNamesTheFile) {
    const std::vector<std::string> files = SceneFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const fs::path file = scenes_ / name;
        std::stringstream original;
        original << std::ifstream(file).rdbuf();
        // One object renamed, as a hand edit of the file would.
        std::string edited = original.str();
        const size_t at = edited.find("\"name\": \"");
        ASSERT_NE(at, std::string::npos);
        edited.insert(at + 9, "Edited");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << edited;
        const GameRun run = Check();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(name + " is out of date"), std::string::npos) << run.err;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << original.str();
    }
}

TEST_F(SceneGeneratorCheck, AStrayOrAMissingSceneFileFailsTheCheck) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a scene the generator does not write", [&] { File("scenes/Extra.json", R"({"objects": []})"); },
         "Extra.json is not written by the generator"},
        {"a written scene removed", [&] { fs::remove(scenes_ / "Splash.json"); }, "Splash.json is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(scenes_);
        fs::copy(kRoot / "assets" / "scenes", scenes_);
        c.spoil();
        const GameRun run = Check();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
