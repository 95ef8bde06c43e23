// Windowed and pictured runs of the game binary: a window under Xvfb for 60 frames, the
// one-line headless fallback without a display or EGL, screenshots of headless and scripted
// runs, and the UI screen a window gets.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/WindowRunner.h"
#include "core/Json.h"
#include "core/TypeRegistry.h"
#include "platform/render/EglContext.h"
#include "support/GameProcess.h"

namespace fs = std::filesystem;

namespace {

// Runs the game binary as a separate process and judges it by its exit code, its printed text and
// the files it leaves. Game puts an environment prefix in front of the binary, which is how a test
// takes away the display or EGL or wraps the run in a virtual X server, and points the game's data
// at the test's temporary folder. Tests that need Xvfb or a working EGL skip themselves where the
// machine has none. The last test starts no process and checks the UI screen arithmetic directly.
class WindowRunnerTest : public TempFolderTest {
protected:
    // Runs the game binary as `env game args`, its data in the test folder.
    GameRun Game(const std::string& env, const std::string& args) {
        // The prefix goes in unquoted because it may hold several words, such as the whole
        // xvfb-run command. The data folder comes last, so args can begin with a subcommand such
        // as script.
        return RunCommand(
            env + " " + QuotedGameBinary() + " " + args + " --data-dir '" + (dir_ / "data").string() + "'",
            dir_ / "stderr.txt");
    }
    // Without a display server, and with Mesa unable to find a driver: no EGL either.
    static constexpr const char* kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY";
    // Goes after kNoDisplay, whose env command accepts further NAME=value settings before the
    // program it runs.
    static constexpr const char* kNoEgl = "LIBGL_DRIVERS_PATH=/nonexistent";
};

// The shell's command -v exits with 0 only if it finds the program, and its output is thrown away.
bool HaveXvfb() {
    return std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
}

// Finds out by creating a context in the test process. Only whether that worked is kept; the
// reason for a failure is dropped.
bool HaveEgl() {
    std::string why;
    return EglContext::Create(why) != nullptr;
}

TEST_F(WindowRunnerTest, UnderXvfbTheWindowOpensRendersSixtyFramesAndClosesCleanly) {
    if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    // The -a option lets xvfb-run pick a free display number, so runs side by side do not collide.
    const GameRun run = Game("xvfb-run -a -s '-screen 0 1280x720x24'", "--seconds 1");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // One second is 60 frames; the half-second runs in the other tests expect 30 by the same rate.
    EXPECT_NE(run.out.find("window: ran 60 frames"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.out.find("no display"), std::string::npos) << run.out;
}

TEST_F(WindowRunnerTest, TheInspectorDrawsOverTheGameplaySceneUnderXvfb) {
    if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    // Half a second with a picture every quarter gives two, the second falling on the very end of
    // the run.
    const GameRun run =
        Game("xvfb-run -a -s '-screen 0 1280x720x24'",
             "--scene GamePlay --inspector --seconds 0.5 --screenshot-every 0.25 --screenshot-dir '" +
                 (dir_ / "shots").string() + "'");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("window: ran 30 frames; scene 'GamePlay'"), std::string::npos)
        << run.out << run.err;
    // The window's own pictures, inspector and all.
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "window-0001.png"));
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "window-0002.png"));
}

TEST_F(WindowRunnerTest, WithoutDisplayOrEglTheGameSaysSoInOneLineAndRunsHeadless) {
    const GameRun run = Game(std::string(kNoDisplay) + " " + kNoEgl, "--seconds 0.5");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // Only the first line is taken, so all three phrases must stand together on it.
    std::istringstream lines(run.out);
    std::string first;
    std::getline(lines, first);
    EXPECT_NE(first.find("no display"), std::string::npos) << run.out;
    EXPECT_NE(first.find("no EGL device"), std::string::npos) << run.out;
    EXPECT_NE(first.find("running headless without pictures"), std::string::npos) << run.out;
    // Counts the phrase over the whole output, searching on from one character past each hit, so a
    // repeat further down would make it 2.
    size_t said = 0;
    for (size_t at = run.out.find("no display"); at != std::string::npos;
         at = run.out.find("no display", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << "one line, once";
    EXPECT_NE(run.out.find("ran 30 frames"), std::string::npos) << "then the headless run: " << run.out;
}

TEST_F(WindowRunnerTest, WithoutEglScreenshotsAreRefusedAndTheRunStillSucceeds) {
    const GameRun run = Game(std::string(kNoDisplay) + " " + kNoEgl,
                             "--headless --seconds 0.5 --screenshot-every 0.25 --screenshot-dir '" +
                                 (dir_ / "shots").string() + "'");
    // A picture that cannot be taken is no failure of the run: the exit code stays 0 and just the
    // file is absent.
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "shot-0001.png"));
}

TEST_F(WindowRunnerTest, AHeadlessRunSavesAScreenshotEverySoManySeconds) {
    if (!HaveEgl()) GTEST_SKIP() << "no EGL device to render offscreen";
    // The display is taken away on purpose: these pictures are rendered offscreen through EGL
    // alone.
    const GameRun run = Game(kNoDisplay, "--headless --seconds 1 --screenshot-every 0.4 --screenshot-dir '" +
                                             (dir_ / "shots").string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // At 0.4 s and 0.8 s of a one-second run; no third.
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "shot-0001.png"));
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "shot-0002.png"));
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "shot-0003.png"));
    std::ifstream png(dir_ / "shots" / "shot-0001.png", std::ios::binary);
    // A PNG file starts with an eight-byte signature whose second to fourth bytes are the letters
    // PNG. The buffer starts zeroed, so a file too short to fill it fails the comparison.
    char magic[8] = {};
    png.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

// egl decides both whether the run keeps its EGL and which result is expected: a picture with its
// path, or a null path.
struct ScriptShotCase {
    const char* name;
    bool egl;
};
void PrintTo(const ScriptShotCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptScreenshot : public WindowRunnerTest, public ::testing::WithParamInterface<ScriptShotCase> {};

TEST_P(ScriptScreenshot, TheStepReportsItsPictureOrANullPathWithoutFailing) {
    // Only the row with EGL depends on the machine; the other one takes the driver away itself.
    if (GetParam().egl && !HaveEgl()) GTEST_SKIP() << "no EGL device to render offscreen";
    const fs::path file = dir_ / "s.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before the game opens it.
    std::ofstream(file) << R"({"start": "MainMenu", "steps": [{"frames": 2}, {"screenshot": "menu"}]})";
    const GameRun run =
        Game(std::string(kNoDisplay) + (GetParam().egl ? "" : std::string(" ") + kNoEgl),
             "script '" + file.string() + "' --screenshot-dir '" + (dir_ / "shots").string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // With exceptions turned off, output that is not JSON gives a discarded value, so the next
    // check fails and shows the text instead of throwing.
    const Json report = Json::parse(run.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << run.out;
    // Points into report, which is const and outlives it. The script has one screenshot step, so
    // one event is expected to match.
    const Json* shot = nullptr;
    for (const Json& e : report["events"])
        if (e["kind"] == "screenshot") shot = &e;
    ASSERT_NE(shot, nullptr) << report.dump(2);
    EXPECT_EQ((*shot)["name"], "menu");
    // The step before the screenshot runs two frames, hence frame 2.
    EXPECT_EQ((*shot)["frame"], 2);
    if (GetParam().egl) {
        ASSERT_TRUE((*shot)["path"].is_string());
        EXPECT_EQ(fs::path((*shot)["path"].get<std::string>()), dir_ / "shots" / "menu.png");
        EXPECT_GT(fs::file_size(dir_ / "shots" / "menu.png"), 100u);
    } else {
        EXPECT_TRUE((*shot)["path"].is_null());
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ScriptScreenshot,
                         ::testing::Values(ScriptShotCase{"WithEgl", true},
                                           ScriptShotCase{"WithoutEgl", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowRunnerTest, AScreenshotNameThatCouldLeaveItsFolderIsAMalformedScript) {
    // A step up, an absolute path, a subfolder, a leading dot, an empty name and a space: each
    // must end the run with exit code 2 and a malformed report.
    for (const char* name : {"../escape", "/tmp/abs", "a/b", ".hidden", "", "sp ace"}) {
        const fs::path file = dir_ / "s.json";
        // Written through the JSON library so that the name is escaped properly. Opening the
        // stream truncates the file, so each name gets a fresh script.
        std::ofstream(file) << Json{{"steps", Json::array({Json{{"screenshot", name}}})}}.dump();
        const GameRun run = Game(kNoDisplay, "script '" + file.string() + "'");
        EXPECT_EQ(run.exitCode, 2) << name << ": " << run.out;
        EXPECT_NE(run.out.find("\"malformed\""), std::string::npos) << name;
    }
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape.png"));
}

struct ScreenCase {
    glm::ivec2 window, screen;
};

TEST(UiScreen, TheReferenceLayoutFitsInsideAnyWindowShape) {
    // The expected sizes follow one rule: divide the window by the smaller of width/1280 and
    // height/720. For 1000x1000 these are 0.78 and 1.39, and dividing by 0.78 gives 1280x1280. A
    // window of 0x0 has no usable scale and gets the reference size.
    const ScreenCase cases[] = {
        {{1280, 720}, {1280, 720}},    // the reference itself
        {{2560, 1440}, {1280, 720}},   // a high-DPI window of the same shape
        {{640, 360}, {1280, 720}},     // a small one
        {{1920, 720}, {1920, 720}},    // wider: the layout keeps its height and gains width
        {{1000, 1000}, {1280, 1280}},  // square: it keeps its width and gains height
        {{0, 0}, {1280, 720}},         // a window being minimised
    };
    for (const ScreenCase& c : cases) {
        const glm::ivec2 s = UiScreenFor(c.window);
        EXPECT_EQ(s, c.screen) << c.window.x << "x" << c.window.y << " -> " << s.x << "x" << s.y;
    }
}

}  // namespace
