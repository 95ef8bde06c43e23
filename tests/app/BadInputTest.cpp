// Files that are not what their names say (pipes, folders, devices, huge files) handed to
// the game's commands: each is refused with its name and the reason, and nothing hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/Json.h"
#include "core/TypeRegistry.h"
#include "support/GameProcess.h"

namespace fs = std::filesystem;

namespace {

// Each test puts something awkward at a path under dir_, runs the game as a separate process
// through Game, and judges it by exit code and printed text. The kBadFiles rows supply the bad
// files for the first two tests. The later tests build their own obstacle, a pipe or a file size
// limit, and expect the run to finish with exit code 0.
class BadInputTest : public TempFolderTest {
protected:
    // Every run is bounded: a command that hangs shows as exit code 124.
    GameRun Game(const std::string& args, const std::string& before = {}) {
        // `before` goes ahead of timeout in the same shell line, so a ulimit set there is
        // inherited by the game. It must end with its own separator, as "ulimit -f 200; " does.
        return RunCommand(before + "timeout 60 " + QuotedGameBinary() + " " + args, dir_ / "stderr.txt");
    }
    std::string Q(const fs::path& p) const { return "'" + p.string() + "'"; }
};

struct BadFile {
    const char* name;
    // Needs an existing parent folder and a free path, since mkfifo and create_symlink fail on a
    // taken one. A failed ASSERT inside it leaves only the lambda, and the calling test goes on.
    std::function<void(const fs::path&)> make;
    const char* reason;
};

// The order matters: the memory limit test picks the huge file as kBadFiles[3].
const BadFile kBadFiles[] = {
    {"pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "is a pipe, not a file"},
    {"folder", [](const fs::path& p) { fs::create_directory(p); }, "is a folder, not a file"},
    {"device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "is a device, not a file"},
    {"huge",
     [](const fs::path& p) {
         // resize_file needs an existing file; the temporary stream creates an empty one and
         // closes it at the end of the statement.
         std::ofstream{p};
         // 3 * 1073741824 = 3221225472, the size in this row's reason. The ull suffix keeps the
         // shift from overflowing an int.
         fs::resize_file(p, 3ull << 30);  // sparse: no disk space, but a size the game must refuse
     },
     "is 3221225472 bytes, more than the limit of"},
};

TEST_F(BadInputTest, ValidateAndScriptRefuseFilesThatAreNotSmallRegularFiles) {
    for (const BadFile& f : kBadFiles) {
        SCOPED_TRACE(f.name);
        // A folder for each row, so validate meets one bad file at a time and its message can
        // belong to no other.
        const fs::path scenes = dir_ / (std::string("scenes-") + f.name);
        fs::create_directory(scenes);
        const fs::path scene = scenes / "X.json";
        f.make(scene);
        const GameRun validate = Game("validate " + Q(scenes));
        EXPECT_EQ(validate.exitCode, 1) << validate.out << validate.err;
        EXPECT_NE(validate.err.find(scene.string() + ": " + f.reason), std::string::npos) << validate.err;

        const fs::path scenario = dir_ / (std::string("scenario-") + f.name + ".json");
        f.make(scenario);
        const GameRun script = Game("script " + Q(scenario) + " --data-dir " + Q(dir_ / "data"));
        EXPECT_EQ(script.exitCode, 2) << script.out << script.err;
        EXPECT_NE(script.err.find(f.reason), std::string::npos) << script.err;
        EXPECT_NE(script.err.find(scenario.string()), std::string::npos) << script.err;
    }
}

TEST_F(BadInputTest, AHugeFileUnderAMemoryLimitIsRefusedWithItsReason) {
#ifdef GAME_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    const fs::path scenes = dir_ / "scenes";
    fs::create_directory(scenes);
    kBadFiles[3].make(scenes / "Big.json");
    // ulimit -v counts KiB, so the game gets about 1 GB of address space for a 3 GiB file. Reading
    // the file whole before checking its size would fail here.
    const GameRun validate = Game("validate " + Q(scenes), "ulimit -v 1000000; ");
    EXPECT_EQ(validate.exitCode, 1) << validate.err;
    EXPECT_NE(validate.err.find("Big.json: is 3221225472 bytes"), std::string::npos) << validate.err;
#endif
}

TEST_F(BadInputTest, APipeAtTheAnalyticsLogDoesNotHoldUpPlay) {
    const fs::path data = dir_ / "data";
    fs::create_directory(data);
    // Opening a pipe for writing normally blocks until a reader comes, and none ever does here. It
    // must exist before the run, or the game would find the path free.
    ASSERT_EQ(mkfifo((data / "analytics.jsonl").c_str(), 0644), 0);
    const fs::path scenario = File("s.json", R"({"start": "MainMenu", "steps": [{"frames": 180}]})");
    const GameRun script = Game("script " + Q(scenario) + " --data-dir " + Q(data));
    EXPECT_EQ(script.exitCode, 0) << script.out << script.err;
    EXPECT_EQ(fs::status(data / "analytics.jsonl").type(), fs::file_type::fifo) << "left as it was";
}

}  // namespace

namespace {
TEST_F(BadInputTest, AFullDiskDuringARunIsToldToThePlayerAndTheGameLivesOn) {
    // Saved entries far past the file size limit of the run, written before the first frame.
    std::string prefs;
    // The index makes every key distinct. 3000 keys of at least 101 characters pass 300000 bytes,
    // while 200 blocks of 512 or 1024 bytes, depending on the shell, come to 204800 at most.
    for (int i = 0; i < 3000; ++i)
        prefs += (i ? ", " : "") + std::string("\"") + std::string(100, 'k') + std::to_string(i) +
                 "\": " + std::to_string(i);
    const fs::path scenario =
        File("full.json", R"({"start": "MainMenu", "prefs": {)" + prefs + R"(}, "steps": [{"frames": 30}]})");
    // Writing past the limit raises SIGXFSZ, which kills a process by default, so exit code 0
    // shows that the game outlived the failed write.
    const GameRun run = Game("script " + Q(scenario) + " --data-dir " + Q(dir_ / "data"), "ulimit -f 200; ");
    ASSERT_EQ(run.exitCode, 0) << "killed or failed instead of going on: " << run.err.substr(0, 2000);
    // With exceptions off, broken output gives a discarded value, which the is_object check then
    // catches.
    const Json report = Json::parse(run.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << run.out.substr(0, 2000);
    int told = 0;
    for (const Json& e : report["events"])
        told += e["kind"] == "notice" &&
                e["text"].get<std::string>().rfind("Progress cannot be saved: the disk is full.", 0) == 0;
    EXPECT_EQ(told, 1) << report["events"].dump(1);
}
}  // namespace
