// How long the game takes from exec to its first frame: the whole process, started as a player's
// shell starts it, run headless for one frame of the splash with the sounds kept from a run
// before, against `game --version` (loading the program and its libraries, and nothing else),
// the two started in turn. A first run with nothing kept is timed too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchGoal.h"

extern char** environ;

namespace {

constexpr const char* kGame = GAME_BINARY;

// Runs the game with `args`, its output thrown away; the wall time in milliseconds, or -1 when
// it could not start or did not exit cleanly.
double RunMillis(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = kGame;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kGame, &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return -1.0;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1.0;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1.0;
}

std::filesystem::path Folder(const char* what) {
    const auto dir =
        std::filesystem::temp_directory_path() / (std::string(what) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

std::vector<std::string> FirstFrame(const std::filesystem::path& dataDir) {
    return {"--headless", "--seconds", "0.0167", "--data-dir", dataDir.string()};
}

double MedianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<double> firstFrameMs, versionMs, firstRunMs;

void BM_ExecToFirstFramePair(benchmark::State& state) {
    const auto data = Folder("bench-startup-kept");
    if (RunMillis(FirstFrame(data)) < 0.0) {  // makes and keeps the sounds
        state.SkipWithError("the game did not run one headless frame");
        return;
    }
    bool frameFirst = true;
    for (auto _ : state) {
        double frame = 0.0, version = 0.0;
        if (frameFirst) {
            frame = RunMillis(FirstFrame(data));
            version = RunMillis({"--version"});
        } else {
            version = RunMillis({"--version"});
            frame = RunMillis(FirstFrame(data));
        }
        frameFirst = !frameFirst;
        if (frame < 0.0 || version < 0.0) {
            state.SkipWithError("a run failed");
            break;
        }
        firstFrameMs.push_back(frame);
        versionMs.push_back(version);
        state.SetIterationTime(frame / 1000.0);
    }
    state.counters["first_frame_ms"] = MedianOf(firstFrameMs);
    state.counters["version_ms"] = MedianOf(versionMs);
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_ExecToFirstFramePair)->Iterations(31)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first run of a fresh data folder: every sound is made and kept on the way.
void BM_ExecToFirstFrameNothingKept(benchmark::State& state) {
    for (auto _ : state) {
        const auto data = Folder("bench-startup-fresh");
        const double ms = RunMillis(FirstFrame(data));
        std::filesystem::remove_all(data);
        if (ms < 0.0) {
            state.SkipWithError("the game did not run one headless frame");
            break;
        }
        firstRunMs.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["median_ms"] = MedianOf(firstRunMs);
}
BENCHMARK(BM_ExecToFirstFrameNothingKept)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!firstFrameMs.empty()) {
        const double frame = MedianOf(firstFrameMs), version = MedianOf(versionMs);
        std::printf(
            "\nexec to the first frame, sounds kept: %.1f ms (median of %zu, started in turn with `game "
            "--version`, %.1f ms: %.2fx) (target < 40 ms: %s)\n",
            frame, firstFrameMs.size(), version, version > 0.0 ? frame / version : 0.0,
            frame < 40.0 ? "met" : "missed");
        PrintGoal("exec to the first splash frame (sounds kept)",
                  Fmt("%.1f ms (%.2fx)", frame, frame / version),
                  Fmt("`game --version` %.1f ms, started in turn", version), "< 40 ms", frame < 40.0);
    }
    if (!firstRunMs.empty())
        std::printf("the same on a first run with nothing kept: %.1f ms (median of %zu)\n",
                    MedianOf(firstRunMs), firstRunMs.size());
    return 0;
}
